/*
 * Converts values between Variant and VARIANT. toVARIANT and fromVARIANT choose by type and call
 * themselves again for nested arrays; the SAFEARRAY work goes through ArrayData when writing and
 * ArrayView when reading, which hold the lock and undo it when an exception passes. Objects are
 * wrapped in a ComObject on the way out and a ComDispatch on the way in, unless they already have
 * a form on the other side. What toVARIANT writes belongs to the receiving VARIANT.
 */
#include "cad/com/ComValues.h"

#include "cad/AutomationError.h"
#include "cad/com/ComDispatch.h"
#include "cad/com/ComObject.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace ordanex::cad::com {

// The casts between OLECHAR and char16_t in this code depend on it; with a 32-bit wchar_t they
// would misread the text.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "BSTR text is UTF-16");

namespace {

[[noreturn]] void mismatch(const std::string& what)
{
    throw AutomationError("COM で渡せない値です: " + what, AutomationError::Kind::TypeMismatch);
}

std::string typeName(VARTYPE vt)
{
    char text[16];
    std::snprintf(text, sizeof text, "VARTYPE 0x%04x", unsigned(vt));
    return text;
}

// A one-dimensional array of `count` elements, its data locked while this lives.
class ArrayData {
public:
    ArrayData(VARTYPE vt, ULONG count) : array_(SafeArrayCreateVector(vt, 0, count))
    {
        if (!array_ || FAILED(SafeArrayAccessData(array_, &data_)))
            throw AutomationError("COM の配列を作成できません");
    }
    // Reached with an array only when release() was not called, as when converting an element
    // throws; destroying the array also clears the elements already filled in.
    ~ArrayData()
    {
        if (array_) {
            SafeArrayUnaccessData(array_);
            SafeArrayDestroy(array_);
        }
    }
    template <typename T>
    T* data()
    {
        return static_cast<T*>(data_);
    }
    // Passes the array to the caller. It is unlocked first, since a locked array cannot be
    // destroyed, and array_ becomes null so that the destructor leaves it alone.
    SAFEARRAY* release()
    {
        SafeArrayUnaccessData(array_);
        return std::exchange(array_, nullptr);
    }

private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
};

// Gives the array to `out`, whose VariantClear then destroys it. `vt` has to be the element type
// the array was created with.
void putArray(VARIANT& out, VARTYPE vt, ArrayData& array)
{
    V_VT(&out) = VT_ARRAY | vt;
    V_ARRAY(&out) = array.release();
}

// The elements of a one-dimensional array, whatever its lower bound, read while locked.
class ArrayView {
public:
    explicit ArrayView(SAFEARRAY* array) : array_(array)
    {
        LONG lower = 0;
        LONG upper = -1;
        // A throw from the constructor skips the destructor, so an array that was never locked is
        // not unlocked.
        if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower))
            || FAILED(SafeArrayGetUBound(array, 1, &upper)))
            mismatch("一次元でない配列");
        if (FAILED(SafeArrayAccessData(array, &data_)))
            mismatch("読めない配列");
        // Both bounds are inclusive: 1 to 3 gives 3 elements, and an empty array, 0 to -1, gives
        // 0.
        size_ = std::size_t(upper - lower + 1);
    }
    ~ArrayView() { SafeArrayUnaccessData(array_); }
    std::size_t size() const { return size_; }
    template <typename T>
    const T* data() const
    {
        return static_cast<const T*>(data_);
    }

private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

Variant fromArray(VARTYPE elementType, SAFEARRAY* array)
{
    const ArrayView view(array);
    const std::size_t n = view.size();
    switch (elementType) {
    case VT_R8: {
        const double* d = view.data<double>();
        // Three doubles are always read as a Point. An Array of three Doubles sent by toVARIANT is
        // not caught by this, as it travels with VT_VARIANT elements.
        if (n == 3)
            return Point{d[0], d[1], d[2]};
        return VariantArray(d, d + n);
    }
    case VT_I2: {
        const SHORT* s = view.data<SHORT>();
        return Int16Array(s, s + n);
    }
    case VT_I4: {
        const LONG* l = view.data<LONG>();
        VariantArray out;
        for (std::size_t i = 0; i < n; ++i)
            out.emplace_back(std::int32_t(l[i]));
        return out;
    }
    case VT_BOOL: {
        const VARIANT_BOOL* b = view.data<VARIANT_BOOL>();
        VariantArray out;
        for (std::size_t i = 0; i < n; ++i)
            out.emplace_back(b[i] != VARIANT_FALSE);
        return out;
    }
    case VT_BSTR: {
        const BSTR* s = view.data<BSTR>();
        VariantArray out;
        // A null BSTR in the array becomes an empty string.
        for (std::size_t i = 0; i < n; ++i)
            out.emplace_back(fromBSTR(s[i]));
        return out;
    }
    case VT_VARIANT: {
        const VARIANT* v = view.data<VARIANT>();
        VariantArray out;
        out.reserve(n);
        // Each element has a type of its own, and may be an array or an object again. The values
        // are copied out, as the view's lock ends on return.
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(fromVARIANT(v[i]));
        return out;
    }
    default:
        mismatch("配列の要素の " + typeName(elementType));
    }
}

// Reads the numeric types without a direct counterpart by way of a double. The result needs no
// VariantClear, because a VT_R8 owns nothing.
Variant fromNumber(const VARIANT& value)
{
    VARIANT d;
    VariantInit(&d);
    if (FAILED(VariantChangeType(&d, const_cast<VARIANT*>(&value), 0, VT_R8)))
        mismatch(typeName(V_VT(&value)));
    const double x = V_R8(&d);
    switch (V_VT(&value)) {
    // These stay Double even when whole, so a VT_R4 of 2.0 does not turn into an Int32.
    case VT_R4:
    case VT_DATE:
    case VT_CY:
    case VT_DECIMAL:
        return x;
    default:
        // A VT_UI4 of 7 becomes Int32 7, while 4294967295 is above INT32_MAX and stays a Double.
        if (std::trunc(x) == x && x >= INT32_MIN && x <= INT32_MAX)
            return std::int32_t(x);
        return x;
    }
}

Variant fromObject(IDispatch* dispatch)
{
    if (!dispatch)
        return DispatchPtr{};
    // An object of this process comes back as itself, without a detour through COM. Any other is
    // wrapped in a ComDispatch, which takes its own reference, so the caller still has to release
    // the one it holds.
    if (DispatchPtr served = ComObject::servedBy(dispatch))
        return served;
    return DispatchPtr(std::make_shared<ComDispatch>(dispatch));
}

} // namespace

BSTR toBSTR(std::u16string_view text)
{
    // The length is passed along, so a null character inside the text does not cut it short.
    BSTR s = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()));
    if (!s)
        throw AutomationError("COM の文字列を作成できません");
    return s;
}

std::u16string fromBSTR(BSTR text)
{
    // COM treats a null BSTR as an empty string.
    if (!text)
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

void toVARIANT(const Variant& value, VARIANT& out)
{
    switch (value.type()) {
    case Variant::Type::Empty:
        V_VT(&out) = VT_EMPTY;
        return;
    case Variant::Type::Bool:
        V_VT(&out) = VT_BOOL;
        V_BOOL(&out) = value.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case Variant::Type::Int16:
        V_VT(&out) = VT_I2;
        V_I2(&out) = SHORT(value.toInt());
        return;
    case Variant::Type::Int32:
        V_VT(&out) = VT_I4;
        V_I4(&out) = LONG(value.toInt());
        return;
    case Variant::Type::Double:
        V_VT(&out) = VT_R8;
        V_R8(&out) = value.toDouble();
        return;
    case Variant::Type::String:
        // The type is set only after the string exists. If toBSTR throws, `out` is still VT_EMPTY
        // and clearing it frees nothing.
        V_BSTR(&out) = toBSTR(value.toString());
        V_VT(&out) = VT_BSTR;
        return;
    case Variant::Type::Point: {
        const Point p = value.toPoint();
        ArrayData array(VT_R8, 3);
        double* d = array.data<double>();
        d[0] = p.x;
        d[1] = p.y;
        d[2] = p.z;
        putArray(out, VT_R8, array);
        return;
    }
    case Variant::Type::Object: {
        const DispatchPtr object = value.toObject();
        IDispatch* dispatch = nullptr;
        // An object that came from COM goes back as its own IDispatch, with a reference added for
        // `out`. serve() below already returns one for it. An empty pointer travels as VT_DISPATCH
        // with null.
        if (auto* remote = dynamic_cast<ComDispatch*>(object.get())) {
            dispatch = remote->dispatch();
            dispatch->AddRef();
        } else if (object) {
            dispatch = ComObject::serve(object);
        }
        V_VT(&out) = VT_DISPATCH;
        V_DISPATCH(&out) = dispatch;
        return;
    }
    case Variant::Type::Int16Array: {
        const Int16Array& values = value.toInt16Array();
        ArrayData array(VT_I2, ULONG(values.size()));
        std::copy(values.begin(), values.end(), array.data<SHORT>());
        putArray(out, VT_I2, array);
        return;
    }
    case Variant::Type::Array: {
        const VariantArray& values = value.toArray();
        ArrayData array(VT_VARIANT, ULONG(values.size()));
        VARIANT* elements = array.data<VARIANT>();
        // The new array's elements are zeroed, thus VT_EMPTY, as toVARIANT requires of its target.
        for (std::size_t i = 0; i < values.size(); ++i)
            toVARIANT(values[i], elements[i]);
        putArray(out, VT_VARIANT, array);
        return;
    }
    }
}

Variant fromVARIANT(const VARIANT& value)
{
    const VARTYPE vt = V_VT(&value);
    // Tested before VT_ARRAY, because an array can be passed by reference too. VariantCopyInd
    // makes a copy without the reference, which value() then reads by a second pass through this
    // function.
    if (vt & VT_BYREF) {
        ComVariant direct;
        if (FAILED(VariantCopyInd(direct.get(), const_cast<VARIANT*>(&value))))
            mismatch("参照の " + typeName(vt));
        return direct.value();
    }
    if (vt & VT_ARRAY)
        return fromArray(vt & VT_TYPEMASK, V_ARRAY(&value));
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return {};
    case VT_ERROR:
        // How an optional argument left out travels.
        if (V_ERROR(&value) == DISP_E_PARAMNOTFOUND)
            return {};
        mismatch(typeName(vt));
    case VT_BOOL:
        // Any nonzero value counts as true, not just VARIANT_TRUE (-1).
        return V_BOOL(&value) != VARIANT_FALSE;
    case VT_I2:
        return std::int16_t(V_I2(&value));
    case VT_I4:
        return std::int32_t(V_I4(&value));
    case VT_R8:
        return V_R8(&value);
    case VT_BSTR:
        return fromBSTR(V_BSTR(&value));
    case VT_DISPATCH:
        return fromObject(V_DISPATCH(&value));
    case VT_UNKNOWN: {
        IUnknown* unknown = V_UNKNOWN(&value);
        if (!unknown)
            return DispatchPtr{};
        IDispatch* dispatch = nullptr;
        if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
            mismatch("IDispatch のないオブジェクト");
        Variant object = fromObject(dispatch);
        // Gives back the reference from QueryInterface; fromObject has taken what it needs.
        dispatch->Release();
        return object;
    }
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
        return fromNumber(value);
    default:
        mismatch(typeName(vt));
    }
}

} // namespace ordanex::cad::com

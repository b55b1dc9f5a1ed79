/*
 * Lets COM callers use an object of this program through IDispatch. GetIDsOfNames hands out
 * numbers for names and remembers them in names_; Invoke turns such a number back into the name,
 * converts the arguments, calls the object and converts the outcome. A caller therefore has to ask
 * for a name before it can invoke it, and the numbers hold for this one ComObject alone.
 */
#include "cad/com/ComObject.h"

#include "cad/AutomationError.h"
#include "cad/com/ComErrors.h"
#include "cad/com/ComValues.h"

#include <algorithm>

namespace ordanex::cad::com {

namespace {

// Asked for by servedBy(): answered only by a ComObject, with itself. Not marshalled, so a
// proxy of an object in another process never answers it.
constexpr IID ServedObjectIid = {0x5b0e1f2c, 0x8d4a, 0x4c3e, {0x9a, 0x61, 0x2f, 0x7d, 0x0b, 0x93, 0xc4, 0x18}};

bool sameText(std::u16string_view a, const OLECHAR* b)
{
    // Member names are matched as COM matches them: without regard to letter case (ASCII).
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (lower(a[i]) != lower(char16_t(b[i])))
            return false;
    // Both have to end together: "Zoom" against "ZoomIn" leaves the loop at 4 with text remaining
    // in b, so they differ.
    return i == a.size() && !b[i];
}

} // namespace

IDispatch* ComObject::serve(DispatchPtr object)
{
    // No AddRef: references_ starts at 1, and that one is the caller's.
    return new ComObject(std::move(object));
}

DispatchPtr ComObject::servedBy(IDispatch* dispatch)
{
    void* served = nullptr;
    if (!dispatch || FAILED(dispatch->QueryInterface(ServedObjectIid, &served)))
        return nullptr;
    auto* object = static_cast<ComObject*>(served);
    // Copied before Release, which may delete the ComObject and its object_ with it.
    DispatchPtr result = object->object_;
    object->Release();
    return result;
}

HRESULT ComObject::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // One pointer answers for all three interfaces; servedBy relies on getting exactly a
    // ComObject* through the void*.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, ServedObjectIid)) {
        *object = this;
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ComObject::AddRef()
{
    return ++references_;
}

ULONG ComObject::Release()
{
    // Kept in a local because references_ is gone after the delete.
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ComObject::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ComObject::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT ComObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    const std::u16string_view name(reinterpret_cast<const char16_t*>(names[0]));
    auto known =
        std::find_if(names_.begin(), names_.end(), [&](const std::u16string& n) { return sameText(n, names[0]); });
    // Names are only appended, so a DISPID once given stays valid. After "Zoom" got 1, "ZOOM" gets
    // 1 too, and the object is invoked with the first spelling, "Zoom".
    if (known == names_.end())
        known = names_.insert(names_.end(), std::u16string(name));
    ids[0] = DISPID(known - names_.begin() + 1);
    // Arguments are positional only.
    for (UINT i = 1; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT ComObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO* exception, UINT* argumentError)
{
    // Also turns away COM's predefined ids, which are zero or negative, such as DISPID_VALUE (0).
    if (id < 1 || std::size_t(id) > names_.size())
        return DISP_E_MEMBERNOTFOUND;
    if (!params)
        return E_INVALIDARG;
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    const UINT named = params->cNamedArgs;
    if (put ? named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || params->cArgs != 1 : named != 0)
        return put ? DISP_E_PARAMNOTOPTIONAL : DISP_E_NONAMEDARGS;

    // A caller that cannot tell a property from a method asks for both; without arguments
    // that is a property read.
    InvokeKind kind = InvokeKind::Method;
    if (put)
        kind = InvokeKind::PropertyPut;
    else if ((flags & DISPATCH_PROPERTYGET) && (!(flags & DISPATCH_METHOD) || params->cArgs == 0))
        kind = InvokeKind::PropertyGet;

    const UINT n = params->cArgs;
    VariantArray args;
    args.reserve(n);
    for (UINT i = 0; i < n; ++i) {
        try {
            // rgvarg holds the arguments last first: of three, the first is rgvarg[2]. The index
            // reported on a mismatch is the one in rgvarg.
            args.push_back(fromVARIANT(params->rgvarg[n - 1 - i]));
        } catch (const AutomationError&) {
            if (argumentError)
                *argumentError = n - 1 - i;
            return DISP_E_TYPEMISMATCH;
        }
    }

    try {
        const Variant value = object_->invoke(names_[std::size_t(id) - 1], kind, args);
        // Written back only where the caller gave a place for it.
        for (UINT i = 0; i < n && i < args.size(); ++i) {
            VARIANT& slot = params->rgvarg[n - 1 - i];
            if (V_VT(&slot) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&slot)) {
                // Converted before the caller's old value is cleared, so a value that cannot be
                // converted leaves that old value in place.
                ComVariant written(args[i]);
                VariantClear(V_VARIANTREF(&slot));
                *V_VARIANTREF(&slot) = *written;
                VariantInit(written.get()); // handed over
            }
        }
        if (result) {
            // Initialised rather than cleared: the caller's result may hold garbage, which
            // VariantClear would try to free.
            VariantInit(result);
            toVARIANT(value, *result);
        }
        return S_OK;
    } catch (const std::exception& error) {
        // No C++ exception may cross the COM boundary, so the failure leaves as an HRESULT.
        return reportError(error, exception);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace ordanex::cad::com

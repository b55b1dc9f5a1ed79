#include "cad/Variant.h"

#include "cad/AutomationError.h"
#include "cad/Utf.h"

#include <cmath>
#include <sstream>

namespace ordanex::cad {

namespace {

[[noreturn]] void mismatch(const Variant& v, const char* wanted)
{
    throw AutomationError("型が一致しません: " + describe(v) + " (" + wanted + ")",
                          AutomationError::Kind::TypeMismatch);
}

} // namespace

bool Variant::toBool() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(value_);
    case Type::Int16:
    case Type::Int32:
        return toInt() != 0;
    default:
        mismatch(*this, "bool");
    }
}

std::int32_t Variant::toInt() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(value_) ? -1 : 0;
    case Type::Int16:
        return std::get<std::int16_t>(value_);
    case Type::Int32:
        return std::get<std::int32_t>(value_);
    case Type::Double: {
        const double d = std::get<double>(value_);
        // 3.0 reads as 3, while 3.5, 3e9 and NaN fail; the range test must come before the cast,
        // which is undefined for an out-of-range double.
        if (std::trunc(d) == d && d >= INT32_MIN && d <= INT32_MAX)
            return static_cast<std::int32_t>(d);
        break;
    }
    default:
        break;
    }
    mismatch(*this, "integer");
}

double Variant::toDouble() const
{
    switch (type()) {
    case Type::Double:
        return std::get<double>(value_);
    case Type::Int16:
    case Type::Int32:
    case Type::Bool:
        return toInt();
    default:
        mismatch(*this, "double");
    }
}

// The reference points into this Variant, so it must not outlive it or a change of its value.
const std::u16string& Variant::toString() const
{
    if (type() != Type::String)
        mismatch(*this, "string");
    return std::get<std::u16string>(value_);
}

Point Variant::toPoint() const
{
    if (type() == Type::Point)
        return std::get<Point>(value_);
    if (type() == Type::Array) {
        const auto& a = std::get<VariantArray>(value_);
        // Elements convert one by one, so [1, 2.5, 0] gives (1, 2.5, 0); when one is not a number,
        // the error describes that element, not the array.
        if (a.size() == 3)
            return {a[0].toDouble(), a[1].toDouble(), a[2].toDouble()};
    }
    mismatch(*this, "point");
}

DispatchPtr Variant::toObject() const
{
    // Null is a normal result, for Empty as for an Object with no pointer; callers that need an
    // object must test for it.
    if (type() == Type::Empty)
        return nullptr;
    if (type() != Type::Object)
        mismatch(*this, "object");
    return std::get<DispatchPtr>(value_);
}

const Int16Array& Variant::toInt16Array() const
{
    if (type() != Type::Int16Array)
        mismatch(*this, "int16 array");
    return std::get<Int16Array>(value_);
}

const VariantArray& Variant::toArray() const
{
    if (type() != Type::Array)
        mismatch(*this, "array");
    return std::get<VariantArray>(value_);
}

// A case may call only a reader that accepts its type: mismatch() calls back into describe(), so a
// failing reader would recurse without end.
std::string describe(const Variant& v)
{
    std::ostringstream out;
    switch (v.type()) {
    case Variant::Type::Empty:
        out << "empty";
        break;
    case Variant::Type::Bool:
        out << (v.toBool() ? "true" : "false");
        break;
    case Variant::Type::Int16:
        out << "int16 " << v.toInt();
        break;
    case Variant::Type::Int32:
        out << "int32 " << v.toInt();
        break;
    case Variant::Type::Double:
        out << "double " << v.toDouble();
        break;
    case Variant::Type::String:
        out << '"' << toUtf8(v.toString()) << '"';
        break;
    case Variant::Type::Point: {
        const Point p = v.toPoint();
        out << "point(" << p.x << ", " << p.y << ", " << p.z << ")";
        break;
    }
    case Variant::Type::Object:
        out << (v.toObject() ? "object" : "no object");
        break;
    case Variant::Type::Int16Array: {
        out << "int16[";
        const char* sep = "";
        for (auto i : v.toInt16Array()) {
            out << sep << i;
            sep = ", ";
        }
        out << "]";
        break;
    }
    case Variant::Type::Array: {
        out << "[";
        const char* sep = "";
        for (const auto& e : v.toArray()) {
            // Nested arrays recurse; an array of the int32 1 and true prints as [int32 1, true].
            out << sep << describe(e);
            sep = ", ";
        }
        out << "]";
        break;
    }
    }
    return out.str();
}

} // namespace ordanex::cad

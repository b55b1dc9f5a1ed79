#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ordanex::cad {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// A point in drawing units, exchanged as an array of three doubles.
struct Point {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

class Variant;
using VariantArray = std::vector<Variant>;
using Int16Array = std::vector<std::int16_t>;

// An automation value, as late-bound calls pass them.
class Variant {
public:
    enum class Type { Empty, Bool, Int16, Int32, Double, String, Point, Object, Int16Array, Array };

    Variant() = default;
    Variant(bool v) : value_(v) {}
    Variant(std::int16_t v) : value_(v) {}
    Variant(std::int32_t v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(std::u16string v) : value_(std::move(v)) {}
    Variant(const char16_t* v) : value_(std::u16string(v)) {}
    Variant(Point v) : value_(v) {}
    Variant(DispatchPtr v) : value_(std::move(v)) {}
    Variant(Int16Array v) : value_(std::move(v)) {}
    Variant(VariantArray v) : value_(std::move(v)) {}

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isEmpty() const { return type() == Type::Empty; }

    // Typed reads; a value of another type fails with an AutomationError.
    bool toBool() const;
    std::int32_t toInt() const; // Bool, Int16, Int32, or a whole Double
    double toDouble() const;    // any number
    const std::u16string& toString() const;
    Point toPoint() const;        // a Point, or an array of three numbers
    DispatchPtr toObject() const; // an Object; Empty gives none
    const Int16Array& toInt16Array() const;
    const VariantArray& toArray() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, std::u16string, Point, DispatchPtr,
                 Int16Array, VariantArray>
        value_;
};

// A short description of a value for messages and test output.
std::string describe(const Variant& v);

} // namespace ordanex::cad

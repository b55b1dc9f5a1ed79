#pragma once

#include "cad/Variant.h"

#include <string_view>

namespace ordanex::cad {

// Invocation kinds, with the values the automation interfaces use.
enum class InvokeKind : std::uint32_t { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// An object reached by late-bound calls. Arguments are passed by reference: the callee may
// write them back, which is how out parameters return (the caller passes Empty in their places).
// A property put passes the new value as the only argument. A failure throws AutomationError.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    virtual Variant invoke(std::u16string_view member, InvokeKind kind, VariantArray& args) = 0;

    Variant call(std::u16string_view member, VariantArray args = {})
    {
        return invoke(member, InvokeKind::Method, args);
    }
    Variant get(std::u16string_view member)
    {
        VariantArray none;
        return invoke(member, InvokeKind::PropertyGet, none);
    }
    void put(std::u16string_view member, Variant value)
    {
        VariantArray args{std::move(value)};
        invoke(member, InvokeKind::PropertyPut, args);
    }
};

} // namespace ordanex::cad

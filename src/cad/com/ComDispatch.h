#pragma once

#include "cad/Dispatch.h"

#include <oaidl.h>

#include <map>
#include <string>

namespace ordanex::cad::com {

// An object reached through IDispatch: names become DISPIDs once per member, values cross as
// VARIANTs. Method arguments go by reference, so the callee can write back out parameters; a
// property put passes its value as the named argument DISPID_PROPERTYPUT. A call turned away
// by a busy server is repeated or failed by COM itself, through the thread's message filter.
class ComDispatch final : public Dispatch {
public:
    explicit ComDispatch(IDispatch* dispatch); // takes a reference of its own
    ~ComDispatch() override;
    ComDispatch(const ComDispatch&) = delete;
    ComDispatch& operator=(const ComDispatch&) = delete;

    Variant invoke(std::u16string_view member, InvokeKind kind, VariantArray& args) override;

    IDispatch* dispatch() const { return dispatch_; }

private:
    DISPID idOf(std::u16string_view member);

    IDispatch* dispatch_;
    std::map<std::u16string, DISPID, std::less<>> ids_;
};

} // namespace ordanex::cad::com

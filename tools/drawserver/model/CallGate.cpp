/*
 * Turns calls away in a fixed order: busy, rejecting, then the refused member, whose countdown
 * moves only when the first two let the call pass.
 */
#include "model/CallGate.h"

#include "cad/AutomationError.h"
#include "model/Strings.h"
#include "text/CharRules.h"

namespace drawserver {

using ordanex::cad::AutomationError;

void CallGate::refuseCall(std::u16string member, int after)
{
    refuseMember_ = std::move(member);
    refuseAfter_ = after;
}

void CallGate::check(std::u16string_view member)
{
    if (busy())
        throw AutomationError("ビジー状態です", AutomationError::Kind::RetryLater);
    if (rejecting())
        throw AutomationError("呼び出しを拒否しました", AutomationError::Kind::Rejected);
    // With a count of 2, two matching calls pass, the third finds 0 and fails, and the -1 left
    // behind ends the refusal.
    if (refuseAfter_ >= 0 && ordanex::text::equalsAsciiCaseInsensitive(member, refuseMember_) && refuseAfter_-- == 0)
        throw AutomationError(utf8(refuseMember_) + " の値を受け付けません");
}

} // namespace drawserver

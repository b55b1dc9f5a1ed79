// What the stand-in server's message filter answers: Wine dispatches a call answered
// SERVERCALL_RETRYLATER all the same, so the answers that matter on Windows are checked here.
#include "CallGate.h"

#include "cad/AutomationError.h"
#include "cad/Dispatch.h"
#include "cad/com/ComObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using comserver::CallGate;
using Kind = ordanex::cad::AutomationError::Kind;

namespace {

class Nothing final : public ordanex::cad::Dispatch {
public:
    ordanex::cad::Variant invoke(std::u16string_view, ordanex::cad::InvokeKind, ordanex::cad::VariantArray&) override
    {
        return {};
    }
};

struct Objects {
    Objects()
        : model(ordanex::cad::com::ComObject::serve(std::make_shared<Nothing>())),
          control(ordanex::cad::com::ComObject::serve(std::make_shared<Nothing>()))
    {}
    ~Objects()
    {
        model->Release();
        control->Release();
    }
    IDispatch* model;
    IDispatch* control;
};

DWORD answerTo(const CallGate& gate, IUnknown* object, REFIID iid)
{
    INTERFACEINFO call{object, iid, 6};
    return gate.answer(&call);
}

std::optional<Kind> failureOf(CallGate& gate, std::u16string_view member)
{
    try {
        gate.check(member);
    } catch (const ordanex::cad::AutomationError& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

TEST(CallGate, TurnsAwayAutomationCallsWhileBusyOrRejecting)
{
    Objects objects;
    CallGate gate;
    gate.exempt(objects.control);
    EXPECT_EQ(answerTo(gate, objects.model, IID_IDispatch), DWORD(SERVERCALL_ISHANDLED));

    gate.setBusy(60000);
    EXPECT_EQ(answerTo(gate, objects.model, IID_IDispatch), DWORD(SERVERCALL_RETRYLATER));
    EXPECT_EQ(failureOf(gate, u"TextString"), Kind::RetryLater);
    // COM's own calls and the control object's pass.
    EXPECT_EQ(answerTo(gate, objects.model, IID_IUnknown), DWORD(SERVERCALL_ISHANDLED));
    EXPECT_EQ(answerTo(gate, objects.control, IID_IDispatch), DWORD(SERVERCALL_ISHANDLED));
    EXPECT_EQ(gate.answer(nullptr), DWORD(SERVERCALL_ISHANDLED));

    gate.setBusy(0);
    gate.setRejecting(60000);
    EXPECT_EQ(answerTo(gate, objects.model, IID_IDispatch), DWORD(SERVERCALL_REJECTED));
    EXPECT_EQ(failureOf(gate, u"TextString"), Kind::Rejected);
    EXPECT_EQ(answerTo(gate, objects.control, IID_IDispatch), DWORD(SERVERCALL_ISHANDLED));

    gate.setRejecting(0);
    EXPECT_EQ(answerTo(gate, objects.model, IID_IDispatch), DWORD(SERVERCALL_ISHANDLED));
    EXPECT_EQ(failureOf(gate, u"TextString"), std::nullopt);
}

// The refused call is the one after `after` served calls of that member, in any letter case;
// other members and the calls after it pass.
TEST(CallGate, RefusesOneCallOfAMember)
{
    CallGate gate;
    gate.refuseCall(u"TextString", 2);
    EXPECT_EQ(failureOf(gate, u"TextString"), std::nullopt);
    EXPECT_EQ(failureOf(gate, u"Height"), std::nullopt);
    EXPECT_EQ(failureOf(gate, u"textstring"), std::nullopt);
    EXPECT_EQ(failureOf(gate, u"TEXTSTRING"), Kind::Failed);
    EXPECT_EQ(failureOf(gate, u"TextString"), std::nullopt);
}

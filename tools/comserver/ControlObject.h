#pragma once

#include "HostedObject.h"
#include "model/InputSource.h"
#include "model/Session.h"

#include <memory>

namespace comserver {

// The calls tests and scripts make beside the automation model, as the bus server's control
// interface has them: answers for the coming prompts, the prompts shown, a busy, unwilling or
// refusing server, drawings to work on, and the end of the server.
//   PickEntity(handle)  PickPoint(x, y[, z])  Select(handles)  Cancel()  Nothing()  Miss()
//   Prompts() -> strings  UndoGroups() -> int  OpenUndoGroups() -> int
//   SetBusy(ms)  SetRejecting(ms)  RefuseCall(member, after)
//   New()  Close()  AddText(handle, text, x, y, height) -> handle  Quit()
// Member names are found without regard to case; a failure is a failed call with its reason.
class ControlObject final : public ordanex::cad::Dispatch {
public:
    ControlObject(drawserver::Session& session, drawserver::ScriptedInput& input, std::shared_ptr<Host> host)
        : session_(session), input_(input), host_(std::move(host))
    {}

    ordanex::cad::Variant invoke(std::u16string_view member, ordanex::cad::InvokeKind kind,
                                 ordanex::cad::VariantArray& args) override;

private:
    drawserver::Document& document() const;

    drawserver::Session& session_;
    drawserver::ScriptedInput& input_;
    std::shared_ptr<Host> host_;
};

} // namespace comserver

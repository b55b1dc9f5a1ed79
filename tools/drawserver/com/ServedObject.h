#pragma once

#include "CallGate.h"
#include "model/ServerObject.h"

#include <functional>
#include <memory>

namespace comserver {

// What the served objects share: the gate every automation call passes, and whether the
// server is ending (a prompt waiting then gives up).
struct ServerState {
    CallGate gate;
    bool quitting = false;
    // Follows every answered call, so that a window can too.
    std::function<void()> changed;
};

// A model object as the COM server serves it: each call passes the gate, and a prompt that has
// no answer at hand waits for one while the thread goes on dispatching messages, so that the
// control object (or the window) can give it. Objects the model returns are served the same way.
class ServedObject final : public ordanex::cad::Dispatch {
public:
    ServedObject(std::shared_ptr<drawserver::ServerObject> object, std::shared_ptr<ServerState> state)
        : object_(std::move(object)), state_(std::move(state))
    {}

    ordanex::cad::Variant invoke(std::u16string_view member, ordanex::cad::InvokeKind kind,
                                 ordanex::cad::VariantArray& args) override;

    const std::shared_ptr<drawserver::ServerObject>& object() const { return object_; }

private:
    std::shared_ptr<drawserver::ServerObject> object_;
    std::shared_ptr<ServerState> state_;
};

// Runs the thread's message loop until `done` holds or the loop is told to quit; false then.
// WM_QUIT is put back for the loop outside.
bool pumpMessagesUntil(const std::function<bool()>& done);

} // namespace comserver

/*
 * Carries an automation call to a model object and its answer back. `invoke` asks the gate,
 * unwraps the arguments, starts the call and pumps the thread's messages until the outcome is
 * there or the server quits, then wraps the result and the arguments. Since messages are
 * dispatched during the wait, another `invoke` can run nested inside it and must finish before the
 * outer one returns.
 */
#include "HostedObject.h"

#include "cad/AutomationError.h"

#include <windows.h>

namespace comserver {

using ordanex::cad::AutomationError;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

namespace {

// Objects of the model cross to the caller as hosted objects and come back as model objects.
Variant hosted(const Variant& value, const std::shared_ptr<Host>& host)
{
    if (value.type() == Variant::Type::Object) {
        auto model = std::dynamic_pointer_cast<drawserver::ServerObject>(value.toObject());
        // Each crossing makes a new wrapper, so one model object can have several. A null object
        // or one that is not a ServerObject passes unchanged.
        return model ? Variant(ordanex::cad::DispatchPtr(std::make_shared<HostedObject>(model, host))) : value;
    }
    if (value.type() == Variant::Type::Array) {
        VariantArray items;
        for (const Variant& item : value.toArray())
            items.push_back(hosted(item, host));
        return items;
    }
    return value;
}

// Only the server's own objects go into its model, as over the bus.
Variant unwrapped(const Variant& value)
{
    if (value.type() == Variant::Type::Object) {
        const ordanex::cad::DispatchPtr object = value.toObject();
        // Null is a legitimate argument and must get past the ownership test below, which would
        // reject it.
        if (!object)
            return value;
        const auto* own = dynamic_cast<const HostedObject*>(object.get());
        if (!own)
            throw AutomationError("このサーバーのものではないオブジェクトです", AutomationError::Kind::TypeMismatch);
        return Variant(ordanex::cad::DispatchPtr(own->object()));
    }
    if (value.type() == Variant::Type::Array) {
        VariantArray items;
        for (const Variant& item : value.toArray())
            items.push_back(unwrapped(item));
        return items;
    }
    return value;
}

} // namespace

bool pumpMessagesUntil(const std::function<bool()>& done)
{
    while (!done()) {
        // MWMO_INPUTAVAILABLE makes the wait return for messages that are already queued but were
        // seen before; without it the thread could sleep on them.
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // PM_REMOVE has taken the message out, so it is posted again with its exit code;
                // every enclosing loop then sees it and ends too.
                PostQuitMessage(int(msg.wParam));
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            // Asked after each message, since dispatching one may bring the answer; the rest of
            // the queue is left to the outer loop.
            if (done())
                return true;
        }
    }
    return true;
}

Variant HostedObject::invoke(std::u16string_view member, ordanex::cad::InvokeKind kind, VariantArray& args)
{
    host_->gate.check(member);
    VariantArray in;
    for (const Variant& arg : args)
        in.push_back(unwrapped(arg));

    // Shared with the model, which may answer after this call has given up.
    auto outcome = std::make_shared<std::optional<drawserver::Outcome>>();
    object_->invokeAsync(member, kind, std::move(in), [outcome](drawserver::Outcome o) { *outcome = std::move(o); });
    // The pump also returns true when only `quitting` is set, hence the second test. If an outcome
    // and `quitting` come together, the outcome is still delivered.
    if (!pumpMessagesUntil([&] { return outcome->has_value() || host_->quitting; }) || !outcome->has_value())
        throw AutomationError("サーバーが終了しました", AutomationError::Kind::Disconnected);
    // Runs before the error is rethrown, so a failed call is followed as well.
    if (host_->changed)
        host_->changed();

    if ((*outcome)->error)
        std::rethrow_exception((*outcome)->error);
    // The caller's arguments are replaced only on success, by those of the outcome; after an error
    // they stay as they were passed.
    args.clear();
    for (const Variant& arg : (*outcome)->args)
        args.push_back(hosted(arg, host_));
    return hosted((*outcome)->result, host_);
}

} // namespace comserver

/*
 * Serves model objects to automation callers by translating in both directions around an
 * asynchronous model call. `invoke` lets the gate decide first, swaps wrappers for the model
 * objects behind them and starts the call, then keeps the thread dispatching messages until an
 * outcome or the end of the server. Whatever comes back is wrapped with the same shared state, so
 * calls on returned objects meet the same gate.
 */
#include "ServedObject.h"

#include "cad/AutomationError.h"

#include <windows.h>

namespace comserver {

using ordanex::cad::AutomationError;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

namespace {

// Objects of the model cross to the caller as served objects and come back as model objects.
Variant served(const Variant& value, const std::shared_ptr<ServerState>& state)
{
    if (value.type() == Variant::Type::Object) {
        // The cast gives null both for an empty reference and for a foreign object, and either
        // goes out as it came.
        auto model = std::dynamic_pointer_cast<drawserver::ServerObject>(value.toObject());
        return model ? Variant(ordanex::cad::DispatchPtr(std::make_shared<ServedObject>(model, state))) : value;
    }
    // Arrays are rebuilt item by item and may nest: an array holding an array of two entities
    // comes out in the same shape with both entities wrapped.
    if (value.type() == Variant::Type::Array) {
        VariantArray items;
        for (const Variant& item : value.toArray())
            items.push_back(served(item, state));
        return items;
    }
    return value;
}

// Only the server's own objects go into its model, as over the bus.
Variant unwrapped(const Variant& value)
{
    if (value.type() == Variant::Type::Object) {
        const ordanex::cad::DispatchPtr object = value.toObject();
        if (!object)
            return value;
        // Ownership is judged by the C++ type, so an object that merely behaves like one of the
        // server's is still refused.
        const auto* own = dynamic_cast<const ServedObject*>(object.get());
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
    // `done` is tested before the first wait, so a call the model has answered at once returns
    // without touching the queue.
    while (!done()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Reposting keeps the exit code and lets nested waits unwind one after another,
                // each giving up as it meets the message.
                PostQuitMessage(int(msg.wParam));
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (done())
                return true;
        }
    }
    return true;
}

Variant ServedObject::invoke(std::u16string_view member, ordanex::cad::InvokeKind kind, VariantArray& args)
{
    // Comes before unwrapping and starting, so a refused call never reaches the model.
    state_->gate.check(member);
    VariantArray in;
    for (const Variant& arg : args)
        in.push_back(unwrapped(arg));

    // Shared with the model, which may answer after this call has given up.
    auto outcome = std::make_shared<std::optional<drawserver::Outcome>>();
    object_->invokeAsync(member, kind, std::move(in), [outcome](drawserver::Outcome o) { *outcome = std::move(o); });
    // Three ways lead out: an outcome, `quitting` set by a dispatched message, or WM_QUIT. The
    // last two without an outcome end in Disconnected.
    if (!pumpMessagesUntil([&] { return outcome->has_value() || state_->quitting; }) || !outcome->has_value())
        throw AutomationError("サーバーが終了しました", AutomationError::Kind::Disconnected);
    // Placed ahead of the rethrow, because a call that ends in an error is an answered call too.
    if (state_->changed)
        state_->changed();

    if ((*outcome)->error)
        std::rethrow_exception((*outcome)->error);
    // The outcome's arguments take the place of the caller's, which is how values written by the
    // model get back.
    args.clear();
    for (const Variant& arg : (*outcome)->args)
        args.push_back(served(arg, state_));
    return served((*outcome)->result, state_);
}

} // namespace comserver

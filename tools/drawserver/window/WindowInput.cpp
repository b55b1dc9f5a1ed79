/*
 * Puts each prompt to the scripted queue and the operator at once, and lets the first answer win.
 * Prompts without a queued answer wait in a list in order of arrival, and the window answers the
 * front one. The `done` flag, shared with the callback given to the script, settles which side
 * came first.
 */
#include "WindowInput.h"

#include <QPointer>

namespace drawserver::window {

WindowInput::WindowInput(ScriptedInput& script, QObject* parent) : QObject(parent), script_(script)
{}

std::optional<PickAnswer> WindowInput::answerNow(const PickRequest& request)
{
    return script_.answerNow(request);
}

void WindowInput::request(const PickRequest& request, Answer answer)
{
    // A prompt answered here never enters the waiting list, so pendingChanged is not emitted for
    // it.
    if (const auto queued = script_.answerNow(request)) {
        emit answered(request, *queued);
        answer(*queued);
        return;
    }
    auto waiting = std::make_shared<Waiting>(Waiting{request, std::move(answer)});
    waiting_.append(waiting);
    script_.request(request, [self = QPointer(this), script = &script_, waiting](const PickAnswer& a) {
        // The operator answered this prompt already: the queued answer belongs to the next one.
        if (waiting->done || !self)
            script->queue(a);
        else
            self->finish(waiting, a);
    });
    emit pendingChanged();
}

void WindowInput::withdraw(const std::u16string& caller)
{
    script_.withdraw(caller);
    const qsizetype before = waiting_.size();
    waiting_.removeIf([&caller](const std::shared_ptr<Waiting>& w) {
        if (w->request.caller != caller)
            return false;
        w->done = true; // nobody is left to answer
        return true;
    });
    // Withdrawing a caller with nothing waiting causes no refresh.
    if (waiting_.size() != before)
        emit pendingChanged();
}

const PickRequest* WindowInput::pending() const
{
    // The oldest prompt comes first. The pointer is good only until that prompt is answered or
    // withdrawn.
    return waiting_.isEmpty() ? nullptr : &waiting_.front()->request;
}

void WindowInput::answer(const PickAnswer& a)
{
    if (!waiting_.isEmpty())
        finish(waiting_.front(), a);
}

void WindowInput::finish(const std::shared_ptr<Waiting>& waiting, const PickAnswer& a)
{
    waiting->done = true;
    waiting_.removeOne(waiting);
    emit answered(waiting->request, a);
    const Answer reply = std::move(waiting->answer);
    reply(a);
    emit pendingChanged();
}

} // namespace drawserver::window

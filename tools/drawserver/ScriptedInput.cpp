/*
 * Pairs queued answers with waiting prompts, first in, first out: whichever side comes first is
 * held until the other arrives.
 */
#include "InputSource.h"

namespace drawserver {

void ScriptedInput::queue(PickAnswer answer)
{
    if (waiting_.isEmpty()) {
        answers_.append(std::move(answer));
        return;
    }
    // Taken off the list before it is called, since the callback may bring the next prompt and
    // change the list.
    const Answer waiting = waiting_.takeFirst().answer;
    waiting(answer);
}

std::optional<PickAnswer> ScriptedInput::answerNow(const PickRequest&)
{
    if (answers_.isEmpty() || !waiting_.isEmpty())
        return std::nullopt;
    return answers_.takeFirst();
}

void ScriptedInput::request(const PickRequest& request, Answer answer)
{
    if (!answers_.isEmpty() && waiting_.isEmpty()) {
        answer(answers_.takeFirst());
        return;
    }
    waiting_.append({request.caller, std::move(answer)});
}

void ScriptedInput::withdraw(const QString& caller)
{
    waiting_.removeIf([&caller](const Waiting& w) { return w.caller == caller; });
}

} // namespace drawserver

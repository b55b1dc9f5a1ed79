/*
 * Pairs queued answers with prompts, first come first served, whichever side arrives first. At
 * most one of the two queues holds anything at a time.
 */
#include "model/InputSource.h"

namespace drawserver {

void ScriptedInput::queue(PickAnswer answer)
{
    if (waiting_.empty()) {
        answers_.push_back(std::move(answer));
        return;
    }
    const Answer waiting = std::move(waiting_.front().answer);
    // Taken off the queue before it is called, since the callback may itself queue an answer or
    // open another prompt.
    waiting_.pop_front();
    waiting(answer);
}

std::optional<PickAnswer> ScriptedInput::answerNow(const PickRequest&)
{
    // Prompts already waiting have the first claim on an answer.
    if (answers_.empty() || !waiting_.empty())
        return std::nullopt;
    PickAnswer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

void ScriptedInput::request(const PickRequest& request, Answer answer)
{
    if (!answers_.empty() && waiting_.empty()) {
        const PickAnswer next = std::move(answers_.front());
        answers_.pop_front();
        answer(next);
        return;
    }
    waiting_.push_back({request.caller, std::move(answer)});
}

void ScriptedInput::withdraw(const std::u16string& caller)
{
    std::erase_if(waiting_, [&caller](const Waiting& w) { return w.caller == caller; });
}

} // namespace drawserver

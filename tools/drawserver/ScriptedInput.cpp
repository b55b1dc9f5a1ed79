#include "InputSource.h"

namespace drawserver {

void ScriptedInput::queue(PickAnswer answer)
{
    if (waiting_.isEmpty()) {
        answers_.append(std::move(answer));
        return;
    }
    const Answer waiting = waiting_.takeFirst();
    waiting(answer);
}

std::optional<PickAnswer> ScriptedInput::answerNow(const PickRequest&)
{
    if (answers_.isEmpty() || !waiting_.isEmpty())
        return std::nullopt;
    return answers_.takeFirst();
}

void ScriptedInput::request(const PickRequest&, Answer answer)
{
    if (!answers_.isEmpty() && waiting_.isEmpty()) {
        answer(answers_.takeFirst());
        return;
    }
    waiting_.append(std::move(answer));
}

} // namespace drawserver

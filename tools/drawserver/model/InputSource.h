#pragma once

#include "cad/Variant.h"
#include "model/Strings.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace drawserver {

// What a prompt asks the operator for.
enum class PickKind { Entity, SubEntity, Point, Selection };

struct PickRequest {
    PickRequest(PickKind kind = PickKind::Entity, std::u16string prompt = {}, std::u16string caller = {},
                std::optional<ordanex::cad::Point> basePoint = {})
        : kind(kind), prompt(std::move(prompt)), caller(std::move(caller)), basePoint(basePoint)
    {}

    PickKind kind;
    std::u16string prompt;
    std::u16string caller; // who waits for the answer: a bus name or another host's id; empty in-process
    std::optional<ordanex::cad::Point> basePoint; // of a point prompt, for the rubber band
};

// What the operator did at a prompt.
struct PickAnswer {
    // Miss: a click where there is nothing to pick.
    enum class Kind { Entity, Point, Selection, Cancel, Nothing, Miss };
    Kind kind = Kind::Nothing;
    std::u16string handle;     // Entity: a handle, or a path of handles through block references
    ordanex::cad::Point point; // Point
    Handles handles;           // Selection
};

// Where the operator's picks come from: a script queued by a test, or a window.
class InputSource {
public:
    using Answer = std::function<void(const PickAnswer&)>;

    virtual ~InputSource() = default;
    // The answer, if one is at hand without waiting.
    virtual std::optional<PickAnswer> answerNow(const PickRequest& request) = 0;
    // Calls `answer` exactly once, at once or later, from the event loop; never blocks.
    virtual void request(const PickRequest& request, Answer answer) = 0;
    // The caller has gone: its prompts still waiting are dropped unanswered, so that they do not
    // take answers meant for the prompts after them.
    virtual void withdraw(const std::u16string& caller) = 0;
};

// Answers prompts in order from a queue; a prompt that finds the queue empty waits for the next
// answer queued.
class ScriptedInput final : public InputSource {
public:
    void queue(PickAnswer answer);
    std::optional<PickAnswer> answerNow(const PickRequest& request) override;
    void request(const PickRequest& request, Answer answer) override;
    void withdraw(const std::u16string& caller) override;

    std::size_t queuedAnswers() const { return answers_.size(); }
    std::size_t waitingPrompts() const { return waiting_.size(); }

private:
    struct Waiting {
        std::u16string caller;
        Answer answer;
    };
    std::deque<PickAnswer> answers_;
    std::deque<Waiting> waiting_;
};

} // namespace drawserver

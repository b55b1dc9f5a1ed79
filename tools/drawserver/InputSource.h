#pragma once

#include "cad/Variant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace drawserver {

// What a prompt asks the operator for.
enum class PickKind { Entity, SubEntity, Point, Selection };

struct PickRequest {
    PickRequest(PickKind kind = PickKind::Entity, QString prompt = {}, std::optional<cad::Point> basePoint = {})
        : kind(kind), prompt(std::move(prompt)), basePoint(basePoint)
    {
    }

    PickKind kind;
    QString prompt;
    std::optional<cad::Point> basePoint; // of a point prompt, for the rubber band
};

// What the operator did at a prompt.
struct PickAnswer {
    enum class Kind { Entity, Point, Selection, Cancel, Nothing };
    Kind kind = Kind::Nothing;
    QString handle;        // Entity
    cad::Point point;      // Point
    QStringList handles;   // Selection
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
};

// Answers prompts in order from a queue; a prompt that finds the queue empty waits for the next
// answer queued.
class ScriptedInput final : public InputSource {
public:
    void queue(PickAnswer answer);
    std::optional<PickAnswer> answerNow(const PickRequest& request) override;
    void request(const PickRequest& request, Answer answer) override;

    qsizetype queuedAnswers() const { return answers_.size(); }
    qsizetype waitingPrompts() const { return waiting_.size(); }

private:
    QList<PickAnswer> answers_;
    QList<Answer> waiting_;
};

} // namespace drawserver

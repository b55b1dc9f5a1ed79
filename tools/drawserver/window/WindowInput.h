#pragma once

#include "model/InputSource.h"

#include <QObject>

#include <memory>

namespace drawserver::window {

// The operator's window beside the scripted queue: an answer already queued is taken at once;
// otherwise the prompt waits for whichever comes first, the operator in the window or the next
// answer queued through the control interface.
class WindowInput final : public QObject, public InputSource {
    Q_OBJECT
public:
    explicit WindowInput(ScriptedInput& script, QObject* parent = nullptr);

    std::optional<PickAnswer> answerNow(const PickRequest& request) override;
    void request(const PickRequest& request, Answer answer) override;
    void withdraw(const std::u16string& caller) override;

    // The prompt the operator answers now; none while nothing waits.
    const PickRequest* pending() const;
    // Answers the pending prompt; does nothing while none waits.
    void answer(const PickAnswer& answer);

signals:
    void pendingChanged();
    // Every answer a prompt got, from the window or the queue.
    void answered(const drawserver::PickRequest& request, const drawserver::PickAnswer& answer);

private:
    struct Waiting {
        PickRequest request;
        Answer answer;
        bool done = false;
    };
    void finish(const std::shared_ptr<Waiting>& waiting, const PickAnswer& answer);

    ScriptedInput& script_;
    QList<std::shared_ptr<Waiting>> waiting_;
};

} // namespace drawserver::window

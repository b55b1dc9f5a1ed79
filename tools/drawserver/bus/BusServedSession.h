#pragma once

#include "model/CallGate.h"
#include "model/Control.h"
#include "model/InputSource.h"
#include "model/Session.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>

#include <functional>
#include <memory>

namespace drawserver {

class BusServedSession;

// Every automation object path: one `Invoke` each, answered now or, for a prompt, later.
class DispatchObjects final : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit DispatchObjects(BusServedSession& server) : server_(server) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    BusServedSession& server_;
};

// The control commands at /Control, for tests and scripts: one method each, as the model's
// table declares it.
class ControlCommandsObject final : public QDBusVirtualObject {
    Q_OBJECT
public:
    ControlCommandsObject(Control& control, Session& session) : control_(control), session_(session) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    QDBusMessage answer(const QDBusMessage& message);

    Control& control_;
    Session& session_; // where the objects a value names are found
};

// Serves a session's objects and its control interface on a bus connection.
class BusServedSession final : private ControlServices {
public:
    BusServedSession(Session& session, ScriptedInput& input);
    ~BusServedSession();

    // Registers the objects; false with the reason in `error`.
    bool publish(QDBusConnection connection, QString* error);

    Session& session;
    ScriptedInput& input;
    // What every automation call passes.
    CallGate gate;
    // Called after every automation call is answered and after the control interface changed
    // the drawing, so that a window can follow.
    std::function<void()> changed;
    void notifyChanged() const
    {
        if (changed)
            changed();
    }

    void handleInvoke(const QDBusMessage& message, const QDBusConnection& connection);

private:
    std::u16string drawingJson(const Document& document) override;
    void open(Session& session, const std::u16string& path) override;
    void save(const Session& session, const std::u16string& path) override;
    void quit() override;
    void drawingChanged() override { notifyChanged(); }

    // Drops the waiting prompts of a caller once it leaves the bus.
    void watchCaller(const QString& caller, QDBusConnection bus);
    std::unique_ptr<QDBusServiceWatcher> callers_;
    Control control_;
    std::unique_ptr<DispatchObjects> objects_;
    std::unique_ptr<ControlCommandsObject> controlObject_;
};

} // namespace drawserver

#pragma once

#include "model/InputSource.h"
#include "model/Session.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <memory>

namespace drawserver {

class BusServer;

// Every automation object path: one `Invoke` each, answered now or, for a prompt, later.
class DispatchObjects final : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit DispatchObjects(BusServer& server) : server_(server) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    BusServer& server_;
};

// The control interface for tests and scripts at /Control.
class ControlObject final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ordanex.DrawServer.Control")
public:
    explicit ControlObject(BusServer& server) : server_(server) {}

public slots:
    Q_SCRIPTABLE void PickEntity(const QString& handle);
    Q_SCRIPTABLE void PickPoint(const QList<double>& xyz);
    Q_SCRIPTABLE void Select(const QStringList& handles);
    Q_SCRIPTABLE void Cancel();
    Q_SCRIPTABLE void Nothing();
    Q_SCRIPTABLE void Miss();
    Q_SCRIPTABLE QString Drawing();
    Q_SCRIPTABLE QStringList Prompts();
    Q_SCRIPTABLE int UndoGroups();
    Q_SCRIPTABLE int OpenUndoGroups();
    Q_SCRIPTABLE void Undo();
    Q_SCRIPTABLE void SetBusy(uint ms);
    Q_SCRIPTABLE void SetRejecting(uint ms);
    Q_SCRIPTABLE void RefuseCall(const QString& member, uint after);
    Q_SCRIPTABLE void Open(const QString& path);
    Q_SCRIPTABLE void Save(const QString& path);
    Q_SCRIPTABLE void Close();
    Q_SCRIPTABLE void SetVariable(const QString& name, const QDBusVariant& value);

private:
    void failWith(const QString& text);
    Document* document();
    // Whether a pick path names an entity of the open drawing; fails the call when not.
    bool names(const QString& path);

    BusServer& server_;
};

// Serves a session's objects and its control interface on a bus connection.
class BusServer {
public:
    BusServer(Session& session, ScriptedInput& input);
    ~BusServer();

    // Registers the objects; false with the reason in `error`.
    bool publish(QDBusConnection connection, QString* error);

    Session& session;
    ScriptedInput& input;
    // While these run, every automation call is turned away.
    QDeadlineTimer busyUntil;
    QDeadlineTimer rejectingUntil;
    // One call of this member, after `refuseAfter` more of them are served, fails as a refused
    // value does; none when refuseAfter is negative.
    QString refuseMember;
    int refuseAfter = -1;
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
    // Drops the waiting prompts of a caller once it leaves the bus.
    void watchCaller(const QString& caller, QDBusConnection bus);
    std::unique_ptr<QDBusServiceWatcher> callers_;
    std::unique_ptr<DispatchObjects> objects_;
    std::unique_ptr<ControlObject> control_;
};

} // namespace drawserver

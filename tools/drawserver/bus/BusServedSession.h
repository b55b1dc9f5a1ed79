#pragma once

#include "model/CallGate.h"
#include "model/Control.h"
#include "model/InputSource.h"
#include "model/Session.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>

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

// The control commands at /Control, for tests and scripts.
class ControlObject final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ordanex.DrawServer.Control")
public:
    ControlObject(Control& control, Session& session) : control_(control), session_(session) {}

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
    Q_SCRIPTABLE void New();
    Q_SCRIPTABLE void Open(const QString& path);
    Q_SCRIPTABLE void Save(const QString& path);
    Q_SCRIPTABLE void Close();
    Q_SCRIPTABLE void SetVariable(const QString& name, const QDBusVariant& value);
    Q_SCRIPTABLE QString AddText(const QString& handle, const QString& text, double x, double y, double height);
    Q_SCRIPTABLE void Quit();

private:
    // Runs a command; a refused one fails the call with its reason.
    template <typename Command>
    auto run(Command command) -> decltype(command());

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
    std::unique_ptr<ControlObject> controlObject_;
};

} // namespace drawserver

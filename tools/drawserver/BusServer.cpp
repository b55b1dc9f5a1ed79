#include "BusServer.h"

#include "cad/AutomationError.h"
#include "cad/bus/BusNames.h"
#include "cad/bus/BusValues.h"

#include <QDBusMessage>

#include <algorithm>
#include <cmath>

namespace drawserver {

namespace bn = cad::busnames;
using cad::AutomationError;

namespace {

const QString UnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

cad::busvalues::PathOfObject pathOfObject()
{
    return [](const cad::Dispatch& object) {
        const auto* own = dynamic_cast<const ServerObject*>(&object);
        if (!own)
            throw AutomationError("このサーバーのものではないオブジェクトです", AutomationError::Kind::TypeMismatch);
        return QDBusObjectPath(own->path());
    };
}

cad::busvalues::ObjectAtPath objectAtPath(Session& session)
{
    return [&session](const QString& path) -> cad::DispatchPtr {
        auto object = session.objectAt(path);
        if (!object)
            throw AutomationError("オブジェクト " + path.toStdString() + " はありません",
                                  AutomationError::Kind::TypeMismatch);
        return object;
    };
}

QDBusMessage replyFor(const QDBusMessage& call, const Outcome& outcome)
{
    try {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        const auto pathOf = pathOfObject();
        return call.createReply(
            {QVariant::fromValue(QDBusVariant(cad::busvalues::toBus(outcome.result, pathOf))),
             QVariant(cad::busvalues::toBusList(outcome.args, pathOf))});
    } catch (const AutomationError& e) {
        const char* name = e.kind() == AutomationError::Kind::UnknownMember ? bn::ErrorUnknownMember : bn::ErrorFailed;
        return call.createErrorReply(QLatin1String(name), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return call.createErrorReply(QLatin1String(bn::ErrorFailed), QString::fromUtf8(e.what()));
    }
}

} // namespace

// --- automation objects

bool DispatchObjects::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    server_.handleInvoke(message, connection);
    return true;
}

QString DispatchObjects::introspect(const QString&) const
{
    return QStringLiteral(
        "  <interface name=\"org.ordanex.Automation.Dispatch\">\n"
        "    <method name=\"Invoke\">\n"
        "      <arg name=\"member\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"kind\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
        "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
        "      <arg name=\"argsOut\" type=\"av\" direction=\"out\"/>\n"
        "    </method>\n"
        "  </interface>\n");
}

BusServer::BusServer(Session& session, ScriptedInput& input) : session(session), input(input) {}

BusServer::~BusServer() = default;

bool BusServer::publish(QDBusConnection connection, QString* error)
{
    objects_ = std::make_unique<DispatchObjects>(*this);
    control_ = std::make_unique<ControlObject>(*this);
    const bool ok = connection.registerVirtualObject(QLatin1String(bn::ApplicationPath), objects_.get(),
                                                     QDBusConnection::SingleNode)
                    && connection.registerVirtualObject(QStringLiteral("/Document"), objects_.get(),
                                                        QDBusConnection::SubPath)
                    && connection.registerObject(QLatin1String(bn::ControlPath), control_.get(),
                                                 QDBusConnection::ExportScriptableSlots);
    if (!ok && error)
        *error = connection.lastError().isValid() ? connection.lastError().message()
                                                  : QStringLiteral("cannot register the objects");
    return ok;
}

void BusServer::handleInvoke(const QDBusMessage& message, const QDBusConnection& connection)
{
    QDBusConnection bus(connection);
    auto refuse = [&](const QString& name, const QString& text) {
        bus.send(message.createErrorReply(name, text));
    };
    if (message.interface() == u"org.freedesktop.DBus.Introspectable" && message.member() == u"Introspect") {
        bus.send(message.createReply(QStringLiteral(
            "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n")
            + objects_->introspect(message.path())
            + QStringLiteral("  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                             "    <method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method>\n"
                             "  </interface>\n</node>\n")));
        return;
    }
    if ((!message.interface().isEmpty() && message.interface() != QLatin1String(bn::DispatchInterface))
        || message.member() != QLatin1String(bn::InvokeMember)) {
        refuse(UnknownMethod, QStringLiteral("%1.%2 はありません").arg(message.interface(), message.member()));
        return;
    }
    if (message.signature() != QLatin1String(bn::InvokeSignature)) {
        refuse(InvalidArgs, QStringLiteral("Invoke の引数は (%1) です").arg(QLatin1String(bn::InvokeSignature)));
        return;
    }
    if (!busyUntil.hasExpired()) {
        refuse(QLatin1String(bn::ErrorRetryLater), QStringLiteral("ビジー状態です"));
        return;
    }
    if (!rejectingUntil.hasExpired()) {
        refuse(QLatin1String(bn::ErrorRejected), QStringLiteral("呼び出しを拒否しました"));
        return;
    }
    const QList<QVariant> in = message.arguments();
    const uint kind = in[1].toUInt();
    if (kind != 1 && kind != 2 && kind != 4) {
        refuse(InvalidArgs, QStringLiteral("呼び出しの種類 %1 は 1, 2, 4 のどれでもありません").arg(kind));
        return;
    }
    const auto object = session.objectAt(message.path());
    if (!object) {
        refuse(QLatin1String(bn::ErrorFailed), QStringLiteral("オブジェクト %1 はもうありません").arg(message.path()));
        return;
    }
    cad::VariantArray args;
    try {
        args = cad::busvalues::fromBusList(in[2], objectAtPath(session));
    } catch (const AutomationError& e) {
        refuse(QLatin1String(bn::ErrorFailed), QString::fromUtf8(e.what()));
        return;
    }
    QDBusMessage call = message;
    call.setDelayedReply(true);
    object->invokeAsync(in[0].toString(), static_cast<cad::InvokeKind>(kind), std::move(args),
                        [this, bus, call](Outcome outcome) mutable {
                            bus.send(replyFor(call, outcome));
                            notifyChanged();
                        });
}

// --- control

void ControlObject::failWith(const QString& text)
{
    sendErrorReply(QLatin1String(cad::busnames::ControlError), text);
}

Document* ControlObject::document()
{
    Document* d = server_.session.document().get();
    if (!d)
        failWith(QStringLiteral("開いている図面がありません"));
    return d;
}

void ControlObject::PickEntity(const QString& handle)
{
    server_.input.queue({PickAnswer::Kind::Entity, handle, {}, {}});
}

void ControlObject::PickPoint(const QList<double>& xyz)
{
    if ((xyz.size() != 2 && xyz.size() != 3) || !std::all_of(xyz.begin(), xyz.end(), [](double d) { return std::isfinite(d); }))
        return failWith(QStringLiteral("点は 2 つか 3 つの有限の数です"));
    server_.input.queue({PickAnswer::Kind::Point, {}, {xyz[0], xyz[1], xyz.size() == 3 ? xyz[2] : 0.0}, {}});
}

void ControlObject::Select(const QStringList& handles)
{
    server_.input.queue({PickAnswer::Kind::Selection, {}, {}, handles});
}

void ControlObject::Cancel()
{
    server_.input.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
}

void ControlObject::Nothing()
{
    server_.input.queue({PickAnswer::Kind::Nothing, {}, {}, {}});
}

QString ControlObject::Drawing()
{
    Document* d = document();
    return d ? QString::fromUtf8(writeDrawingJson(d->drawing, d->variables, QJsonDocument::Compact)) : QString();
}

QStringList ControlObject::Prompts()
{
    return server_.session.prompts();
}

int ControlObject::UndoGroups()
{
    Document* d = server_.session.document().get();
    return d ? d->undoGroups() : 0;
}

int ControlObject::OpenUndoGroups()
{
    Document* d = server_.session.document().get();
    return d ? d->openUndoGroups() : 0;
}

void ControlObject::Undo()
{
    Document* d = document();
    if (!d)
        return;
    try {
        d->undo();
    } catch (const AutomationError& e) {
        failWith(QString::fromUtf8(e.what()));
    }
    server_.notifyChanged();
}

void ControlObject::SetBusy(uint ms)
{
    server_.busyUntil = QDeadlineTimer(qint64(ms));
}

void ControlObject::SetRejecting(uint ms)
{
    server_.rejectingUntil = QDeadlineTimer(qint64(ms));
}

void ControlObject::Open(const QString& path)
{
    try {
        server_.session.open(path);
    } catch (const AutomationError& e) {
        failWith(QString::fromUtf8(e.what()));
    }
    server_.notifyChanged();
}

void ControlObject::Close()
{
    server_.session.close();
    server_.notifyChanged();
}

void ControlObject::SetVariable(const QString& name, const QDBusVariant& value)
{
    Document* d = document();
    if (!d)
        return;
    try {
        d->variables[name.toUpper()] = cad::busvalues::fromBus(value.variant(), objectAtPath(server_.session));
    } catch (const AutomationError& e) {
        failWith(QString::fromUtf8(e.what()));
    }
}

} // namespace drawserver

#include "BusServedSession.h"

#include "DrawingFiles.h"
#include "ObjectPaths.h"
#include "QtStrings.h"

#include "cad/AutomationError.h"
#include "cad/bus/BusNames.h"
#include "cad/bus/BusValues.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace drawserver {

namespace bn = ordanex::cad::busnames;
using ordanex::cad::AutomationError;

namespace {

const QString UnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// One text for every object that is gone, as the target of a call or as its argument.
QString noObjectText(const QString& path)
{
    return QStringLiteral("オブジェクト %1 はありません").arg(path);
}

QString errorNameOf(const AutomationError& e)
{
    switch (e.kind()) {
    case AutomationError::Kind::UnknownMember:
        return QLatin1String(bn::ErrorUnknownMember);
    case AutomationError::Kind::TypeMismatch:
        return QLatin1String(bn::ErrorTypeMismatch);
    case AutomationError::Kind::RetryLater:
        return QLatin1String(bn::ErrorRetryLater);
    case AutomationError::Kind::Rejected:
        return QLatin1String(bn::ErrorRejected);
    default:
        return QLatin1String(bn::ErrorFailed);
    }
}

ordanex::cad::busvalues::PathOfObject pathOfObject()
{
    return [](const ordanex::cad::Dispatch& object) {
        const auto* own = dynamic_cast<const ServerObject*>(&object);
        if (!own)
            throw AutomationError("このサーバーのものではないオブジェクトです", AutomationError::Kind::TypeMismatch);
        return QDBusObjectPath(objectpaths::pathOf(*own));
    };
}

ordanex::cad::busvalues::ObjectAtPath objectAtPath(Session& session)
{
    return [&session](const QString& path) -> ordanex::cad::DispatchPtr {
        auto object = objectpaths::objectAt(session, path);
        if (!object)
            throw AutomationError(noObjectText(path).toStdString());
        return object;
    };
}

// An error text may echo what the caller sent (a member name of any length); the reply
// carries the start of it, enough to recognise it.
QString errorText(const char* what)
{
    constexpr qsizetype longest = 1000;
    QString text = QString::fromUtf8(what);
    if (text.size() > longest) {
        text.truncate(text[longest - 1].isHighSurrogate() ? longest - 1 : longest);
        text += u'…';
    }
    return text;
}

QDBusMessage replyFor(const QDBusMessage& call, const Outcome& outcome)
{
    try {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        const auto pathOf = pathOfObject();
        return call.createReply(
            {QVariant::fromValue(QDBusVariant(ordanex::cad::busvalues::toBus(outcome.result, pathOf))),
             QVariant(ordanex::cad::busvalues::toBusList(outcome.args, pathOf))});
    } catch (const AutomationError& e) {
        return call.createErrorReply(errorNameOf(e), errorText(e.what()));
    } catch (const std::exception& e) {
        return call.createErrorReply(QLatin1String(bn::ErrorFailed), errorText(e.what()));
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
    return QStringLiteral("  <interface name=\"org.ordanex.Automation.Dispatch\">\n"
                          "    <method name=\"Invoke\">\n"
                          "      <arg name=\"member\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"kind\" type=\"u\" direction=\"in\"/>\n"
                          "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
                          "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
                          "      <arg name=\"argsOut\" type=\"av\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n");
}

BusServedSession::BusServedSession(Session& session, ScriptedInput& input)
    : session(session), input(input), control_(session, input, gate, *this)
{}

BusServedSession::~BusServedSession() = default;

bool BusServedSession::publish(QDBusConnection connection, QString* error)
{
    objects_ = std::make_unique<DispatchObjects>(*this);
    controlObject_ = std::make_unique<ControlObject>(control_, session);
    const bool ok = connection.registerVirtualObject(QLatin1String(bn::ApplicationPath), objects_.get(),
                                                     QDBusConnection::SingleNode)
        && connection.registerVirtualObject(QStringLiteral("/Document"), objects_.get(), QDBusConnection::SubPath)
        && connection.registerObject(QLatin1String(bn::ControlPath), controlObject_.get(),
                                     QDBusConnection::ExportScriptableSlots);
    if (!ok && error)
        *error = connection.lastError().isValid() ? connection.lastError().message()
                                                  : QStringLiteral("cannot register the objects");
    return ok;
}

void BusServedSession::handleInvoke(const QDBusMessage& message, const QDBusConnection& connection)
{
    QDBusConnection bus(connection);
    auto refuse = [&](const QString& name, const QString& text) { bus.send(message.createErrorReply(name, text)); };
    if (message.interface() == u"org.freedesktop.DBus.Introspectable" && message.member() == u"Introspect") {
        bus.send(message.createReply(
            QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n")
            + objects_->introspect(message.path())
            + QStringLiteral(
                "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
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
    // A malformed call stays malformed however often it is tried: refused before busy.
    const QList<QVariant> in = message.arguments();
    const uint kind = in[1].toUInt();
    if (kind != 1 && kind != 2 && kind != 4) {
        refuse(InvalidArgs, QStringLiteral("呼び出しの種類 %1 は 1, 2, 4 のどれでもありません").arg(kind));
        return;
    }
    try {
        gate.check(qtext::u16(in[0].toString()));
    } catch (const AutomationError& e) {
        refuse(errorNameOf(e), errorText(e.what()));
        return;
    }
    const auto object = objectpaths::objectAt(session, message.path());
    if (!object) {
        refuse(QLatin1String(bn::ErrorFailed), noObjectText(message.path()));
        return;
    }
    ordanex::cad::VariantArray args;
    try {
        args = ordanex::cad::busvalues::fromBusList(in[2], objectAtPath(session));
    } catch (const AutomationError& e) {
        refuse(errorNameOf(e), errorText(e.what()));
        return;
    }
    QDBusMessage call = message;
    call.setDelayedReply(true);
    auto answered = std::make_shared<bool>(false);
    object->invokeAsync(
        qtext::u16(in[0].toString()), static_cast<ordanex::cad::InvokeKind>(kind), std::move(args),
        [this, bus, call, answered](Outcome outcome) mutable {
            *answered = true;
            bus.send(replyFor(call, outcome));
            notifyChanged();
        },
        qtext::u16(message.service()));
    if (!*answered)
        watchCaller(message.service(), bus);
}

void BusServedSession::watchCaller(const QString& caller, QDBusConnection bus)
{
    if (caller.isEmpty())
        return;
    if (!callers_) {
        callers_ = std::make_unique<QDBusServiceWatcher>();
        callers_->setConnection(bus);
        callers_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(callers_.get(), &QDBusServiceWatcher::serviceUnregistered, callers_.get(),
                         [this](const QString& gone) {
                             callers_->removeWatchedService(gone);
                             input.withdraw(qtext::u16(gone));
                         });
    }
    if (callers_->watchedServices().contains(caller))
        return;
    callers_->addWatchedService(caller);
    // It may have left before the watch began.
    if (!bus.interface()->isServiceRegistered(caller)) {
        callers_->removeWatchedService(caller);
        input.withdraw(qtext::u16(caller));
    }
}

// --- control

std::u16string BusServedSession::drawingJson(const Document& document)
{
    return drawingJsonText(document);
}

void BusServedSession::open(Session& session, const std::u16string& path)
{
    openDrawing(session, qtext::str(path));
}

void BusServedSession::save(const Session& session, const std::u16string& path)
{
    saveDrawing(session, qtext::str(path));
}

void BusServedSession::quit()
{
    // After the reply has gone.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

template <typename Command>
auto ControlObject::run(Command command) -> decltype(command())
{
    try {
        return command();
    } catch (const AutomationError& e) {
        sendErrorReply(QLatin1String(bn::ControlError), QString::fromUtf8(e.what()));
        return decltype(command())();
    }
}

void ControlObject::PickEntity(const QString& handle)
{
    run([&] { control_.pickEntity(qtext::u16(handle)); });
}

void ControlObject::PickPoint(const QList<double>& xyz)
{
    run([&] { control_.pickPoint(std::vector<double>(xyz.begin(), xyz.end())); });
}

void ControlObject::Select(const QStringList& handles)
{
    run([&] { control_.select(qtext::handles(handles)); });
}

void ControlObject::Cancel()
{
    control_.cancel();
}

void ControlObject::Nothing()
{
    control_.nothing();
}

void ControlObject::Miss()
{
    control_.miss();
}

QString ControlObject::Drawing()
{
    return run([&] { return qtext::str(control_.drawing()); });
}

QStringList ControlObject::Prompts()
{
    return qtext::list(control_.prompts());
}

int ControlObject::UndoGroups()
{
    return run([&] { return control_.undoGroups(); });
}

int ControlObject::OpenUndoGroups()
{
    return run([&] { return control_.openUndoGroups(); });
}

void ControlObject::Undo()
{
    run([&] { control_.undo(); });
}

void ControlObject::SetBusy(uint ms)
{
    control_.setBusy(ms);
}

void ControlObject::SetRejecting(uint ms)
{
    control_.setRejecting(ms);
}

void ControlObject::RefuseCall(const QString& member, uint after)
{
    control_.refuseCall(qtext::u16(member), after);
}

void ControlObject::New()
{
    control_.newDrawing();
}

void ControlObject::Open(const QString& path)
{
    run([&] { control_.open(qtext::u16(path)); });
}

void ControlObject::Save(const QString& path)
{
    run([&] { control_.save(qtext::u16(path)); });
}

void ControlObject::Close()
{
    control_.close();
}

void ControlObject::SetVariable(const QString& name, const QDBusVariant& value)
{
    run([&] {
        control_.setVariable(qtext::u16(name),
                             ordanex::cad::busvalues::fromBus(value.variant(), objectAtPath(session_)));
    });
}

QString ControlObject::AddText(const QString& handle, const QString& text, double x, double y, double height)
{
    return run([&] { return qtext::str(control_.addText(qtext::u16(handle), qtext::u16(text), x, y, height)); });
}

void ControlObject::Quit()
{
    control_.quit();
}

} // namespace drawserver

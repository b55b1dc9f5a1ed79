/*
 * Carries bus messages to the session's objects and to the control commands, and their results
 * back. An automation call goes through handleInvoke, which checks its form, passes the gate,
 * finds the object by its path, converts the arguments and starts the call; the reply is sent from
 * a callback, at once or when a prompt is answered. A control call is matched against the command
 * table and answered before its handler returns. Both share the session, the scripted input and
 * the conversions between bus values and variants, in which objects travel as paths. publish has
 * to succeed before calls can arrive.
 */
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
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <climits>

namespace drawserver {

using ordanex::cad::AutomationError;

namespace {

// For calls that are wrong in form; errors raised while an automation call is carried out go by
// the names errorNameOf gives.
const QString UnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString UnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");

// An object's introspection data around the interfaces it lists.
QString introspectionDocument(const QString& interfaces)
{
    return QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n")
        + interfaces + QStringLiteral("</node>\n");
}

// One text for every object that is gone, as the target of a call or as its argument.
QString noObjectText(const QString& path)
{
    return QStringLiteral("オブジェクト %1 はありません").arg(path);
}

// The kind of an error travels as its D-Bus name, so a caller can tell a call worth retrying from
// a wrong member without reading the text. Kinds without a case of their own go out as the general
// failure.
QString errorNameOf(const AutomationError& e)
{
    switch (e.kind()) {
    case AutomationError::Kind::UnknownMember:
        return QLatin1String(ordanex::cad::BusErrorUnknownMember);
    case AutomationError::Kind::TypeMismatch:
        return QLatin1String(ordanex::cad::BusErrorTypeMismatch);
    case AutomationError::Kind::RetryLater:
        return QLatin1String(ordanex::cad::BusErrorRetryLater);
    case AutomationError::Kind::Rejected:
        return QLatin1String(ordanex::cad::BusErrorRejected);
    default:
        return QLatin1String(ordanex::cad::BusErrorFailed);
    }
}

// For results: an object leaves as the path under which it can be called. Only a ServerObject has
// one; another Dispatch throws, which replyFor turns into an error reply.
ordanex::PathOfObject pathOfObject()
{
    return [](const ordanex::cad::Dispatch& object) {
        const auto* own = dynamic_cast<const ServerObject*>(&object);
        if (!own)
            throw AutomationError("このサーバーのものではないオブジェクトです", AutomationError::Kind::TypeMismatch);
        return QDBusObjectPath(objectpaths::pathOf(*own));
    };
}

// The way back, for arguments: a path becomes the object it names now, or an error if there is
// none. The function refers to the session and must not outlive it.
ordanex::ObjectAtPath objectAtPath(Session& session)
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
        // Never cuts a surrogate pair in two: if the 1000th unit is the first half of one, only
        // 999 are kept. With the ellipsis the text has at most 1001 units.
        text.truncate(text[longest - 1].isHighSurrogate() ? longest - 1 : longest);
        text += u'…';
    }
    return text;
}

// Rethrows a stored error so that it meets the same handlers as one thrown while the result is
// converted. A call that succeeded but returned something that cannot be put on the bus is
// therefore answered with an error too.
QDBusMessage replyFor(const QDBusMessage& call, const Outcome& outcome)
{
    try {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        const auto pathOf = pathOfObject();
        // Two values, in the order of `result` and `argsOut` in the introspection data: the result
        // wrapped as a variant, then the arguments as the call left them.
        return call.createReply({QVariant::fromValue(QDBusVariant(ordanex::toBus(outcome.result, pathOf))),
                                 QVariant(ordanex::toBusList(outcome.args, pathOf))});
    } catch (const AutomationError& e) {
        return call.createErrorReply(errorNameOf(e), errorText(e.what()));
    } catch (const std::exception& e) {
        return call.createErrorReply(QLatin1String(ordanex::cad::BusErrorFailed), errorText(e.what()));
    }
}

} // namespace

// --- automation objects

bool DispatchObjects::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // True tells Qt that the message is taken care of, even if its reply comes later; on false Qt
    // would send the caller an error of its own.
    server_.handleInvoke(message, connection);
    return true;
}

// The path is ignored, since every automation object has the same single method. The argument
// types have to stay in step with what handleInvoke reads from a message.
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

// Members are built in the order the class declares them, so `gate` exists when control_ receives
// it. *this goes in as the ControlServices through which control commands open, save and quit.
BusServedSession::BusServedSession(Session& session, ScriptedInput& input)
    : session(session), input(input), control_(session, input, gate, *this)
{}

BusServedSession::~BusServedSession() = default;

bool BusServedSession::publish(QDBusConnection connection, QString* error)
{
    // The connection does not own what is registered on it, so both objects are kept in members.
    objects_ = std::make_unique<DispatchObjects>(*this);
    controlObject_ = std::make_unique<ControlCommandsObject>(control_, session);
    // SubPath gives everything below /Document to one object, so entities and other parts need no
    // registration as they come and go. The application and the control object each answer for a
    // single path.
    const bool ok = connection.registerVirtualObject(QLatin1String(ordanex::cad::BusApplicationPath), objects_.get(),
                                                     QDBusConnection::SingleNode)
        && connection.registerVirtualObject(QStringLiteral("/Document"), objects_.get(), QDBusConnection::SubPath)
        && connection.registerVirtualObject(QLatin1String(ordanex::cad::BusControlPath), controlObject_.get(),
                                            QDBusConnection::SingleNode);
    // A registration can be refused without the connection reporting an error, so there is a text
    // for that case.
    if (!ok && error)
        *error = connection.lastError().isValid() ? connection.lastError().message()
                                                  : QStringLiteral("cannot register the objects");
    return ok;
}

// Every refusal sends its own reply and returns, so a call gets one answer: either here or from
// the callback given to invokeAsync. The checks run from the form of the message to the state of
// the server, and nothing is invoked until all have passed.
void BusServedSession::handleInvoke(const QDBusMessage& message, const QDBusConnection& connection)
{
    // A handle on the same connection; the callback below keeps a copy, because the reference
    // passed in may be gone when a prompt is answered.
    QDBusConnection bus(connection);
    auto refuse = [&](const QString& name, const QString& text) { bus.send(message.createErrorReply(name, text)); };
    // Answered before the gate and before the path is looked up, so it works while calls are being
    // refused, and also for a path that names no object.
    if (message.interface() == u"org.freedesktop.DBus.Introspectable" && message.member() == u"Introspect") {
        bus.send(message.createReply(introspectionDocument(
            objects_->introspect(message.path())
            + QStringLiteral(
                "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                "    <method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method>\n"
                "  </interface>\n"))));
        return;
    }
    // D-Bus lets a caller leave out the interface, so an empty one is accepted and the member
    // alone decides.
    if ((!message.interface().isEmpty() && message.interface() != QLatin1String(ordanex::cad::BusDispatchInterface))
        || message.member() != QLatin1String(ordanex::cad::BusInvokeMember)) {
        refuse(UnknownMethod, QStringLiteral("%1.%2 はありません").arg(message.interface(), message.member()));
        return;
    }
    // The indexing of the arguments below relies on this check for their number and types.
    if (message.signature() != QLatin1String(ordanex::cad::BusInvokeSignature)) {
        refuse(InvalidArgs,
               QStringLiteral("Invoke の引数は (%1) です").arg(QLatin1String(ordanex::cad::BusInvokeSignature)));
        return;
    }
    // A malformed call stays malformed however often it is tried: refused before busy.
    const QList<QVariant> in = message.arguments();
    const uint kind = in[1].toUInt();
    // The number is cast straight to InvokeKind further down, so other values have to stop here; 3
    // is refused just like 0.
    if (kind != 1 && kind != 2 && kind != 4) {
        refuse(InvalidArgs, QStringLiteral("呼び出しの種類 %1 は 1, 2, 4 のどれでもありません").arg(kind));
        return;
    }
    try {
        // The gate refuses by throwing. At this point neither the object nor the arguments have
        // been looked up, so a refused call leaves no trace and can be repeated as it was.
        gate.check(qtext::u16(in[0].toString()));
    } catch (const AutomationError& e) {
        refuse(errorNameOf(e), errorText(e.what()));
        return;
    }
    // Resolved afresh for every call, so a path handed out earlier fails here once its entity has
    // gone from the drawing.
    const auto object = objectpaths::objectAt(session, message.path());
    if (!object) {
        refuse(QLatin1String(ordanex::cad::BusErrorFailed), noObjectText(message.path()));
        return;
    }
    ordanex::cad::VariantArray args;
    // An argument may be an object path too. If its object is gone, the whole call is refused
    // before the target sees it.
    try {
        args = ordanex::fromBusList(in[2], objectAtPath(session));
    } catch (const AutomationError& e) {
        refuse(errorNameOf(e), errorText(e.what()));
        return;
    }
    QDBusMessage call = message;
    // The reply is sent by hand, perhaps long after this function has returned, so the callback
    // keeps this copy of the message to answer.
    call.setDelayedReply(true);
    // Shared, because the callback may run inside invokeAsync or much later, when a plain local
    // would no longer exist.
    auto answered = std::make_shared<bool>(false);
    // The callback uses `this`, so the server has to outlive its waiting prompts. The caller's bus
    // name goes along so that its prompts can be withdrawn by that name.
    object->invokeAsync(
        qtext::u16(in[0].toString()), static_cast<ordanex::cad::InvokeKind>(kind), std::move(args),
        [this, bus, call, answered](Outcome outcome) mutable {
            *answered = true;
            // The reply goes out before a window is told to follow, and both happen for a failed
            // call as well.
            bus.send(replyFor(call, outcome));
            notifyChanged();
        },
        qtext::u16(message.service()));
    // Still false means that the call waits for an answer, and only then does it matter whether
    // the caller leaves.
    if (!*answered)
        watchCaller(message.service(), bus);
}

// One watcher, made when first needed, serves all callers. A name stays on its list after the
// prompt is answered, until the caller leaves the bus, so further waiting calls from it add
// nothing.
void BusServedSession::watchCaller(const QString& caller, QDBusConnection bus)
{
    // Without a name there is nothing to watch, and withdrawing by an empty name would drop every
    // prompt that has no caller.
    if (caller.isEmpty())
        return;
    if (!callers_) {
        callers_ = std::make_unique<QDBusServiceWatcher>();
        callers_->setConnection(bus);
        callers_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        // The watcher is also the context of the connection, so the lambda cannot run once
        // callers_ has been destroyed.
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
        // For a caller already gone no signal will come, so the clean-up of the lambda above is
        // done here.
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

// --- control commands

namespace {

// Used for the introspection data as well as for matching calls, so the two agree. A type changed
// here needs the same change in fromControlArgument and toControlAnswer.
QLatin1String busType(ControlValue value)
{
    switch (value) {
    case ControlValue::Text:
        return QLatin1String("s");
    case ControlValue::Texts:
        return QLatin1String("as");
    case ControlValue::Count:
        return QLatin1String("u");
    case ControlValue::Integer:
        return QLatin1String("i");
    case ControlValue::Number:
        return QLatin1String("d");
    case ControlValue::Point:
        return QLatin1String("ad");
    case ControlValue::Any:
        return QLatin1String("v");
    }
    return {};
}

// Joins the types without separators, as D-Bus writes a signature: Text, Point, Count gives
// `sadu`. A command without arguments has an empty one.
QString signatureOf(const ControlCommand& command)
{
    QString signature;
    for (const ControlArgument& a : command.arguments)
        signature += busType(a.value);
    return signature;
}

// Expects a value of the type busType names for `value`; answer calls it only after the signature
// has matched.
ordanex::cad::Variant fromControlArgument(const QVariant& v, ControlValue value, Session& session)
{
    using ordanex::cad::Variant;
    using ordanex::cad::VariantArray;
    switch (value) {
    case ControlValue::Text:
        return qtext::u16(v.toString());
    case ControlValue::Texts: {
        VariantArray items;
        for (const QString& s : v.toStringList())
            items.emplace_back(qtext::u16(s));
        return items;
    }
    case ControlValue::Count:
        // Capped, since the variant takes a signed 32-bit number: 4000000000 becomes 2147483647
        // instead of turning negative.
        return std::int32_t(std::min<uint>(v.toUInt(), INT_MAX));
    case ControlValue::Integer:
        return std::int32_t(v.toInt());
    case ControlValue::Number:
        return v.toDouble();
    // QtDBus delivers an array of doubles still packed, so it needs qdbus_cast, whereas a list of
    // strings arrives as a QStringList.
    case ControlValue::Point: {
        VariantArray items;
        for (double d : qdbus_cast<QList<double>>(v))
            items.emplace_back(d);
        return items;
    }
    case ControlValue::Any:
        // The value may hold an object path, which is looked up in the session; if it names
        // nothing, the exception ends in answer as an error reply.
        return ordanex::fromBus(qdbus_cast<QDBusVariant>(v).variant(), objectAtPath(session));
    }
    return {};
}

QVariant toControlAnswer(const ordanex::cad::Variant& v, ControlValue value)
{
    switch (value) {
    case ControlValue::Text:
        return qtext::str(v.toString());
    case ControlValue::Texts: {
        QStringList items;
        for (const ordanex::cad::Variant& item : v.toArray())
            items << qtext::str(item.toString());
        return items;
    }
    case ControlValue::Count:
        // Raised to 0 before the cast, or -1 would be sent as 4294967295.
        return uint(std::max(v.toInt(), 0));
    case ControlValue::Integer:
        return int(v.toInt());
    case ControlValue::Number:
        return v.toDouble();
    case ControlValue::Point: {
        QList<double> xyz;
        for (const ordanex::cad::Variant& d : v.toArray())
            xyz << d.toDouble();
        return QVariant::fromValue(xyz);
    }
    case ControlValue::Any:
        return QVariant::fromValue(QDBusVariant(ordanex::toBus(v, pathOfObject())));
    }
    return {};
}

} // namespace

bool ControlCommandsObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Unlike an automation call, a control command has its result when this returns, so no delayed
    // reply or watch on the caller is needed.
    QDBusConnection(connection).send(answer(message));
    return true;
}

// Deals with the standard interfaces first, then looks for a command. Each way out returns exactly
// one message, which handleMessage sends.
QDBusMessage ControlCommandsObject::answer(const QDBusMessage& message)
{
    const QString interface = message.interface();
    if (interface == u"org.freedesktop.DBus.Introspectable" && message.member() == u"Introspect")
        return message.createReply(introspectionDocument(introspect(message.path())));
    // The interface has no properties.
    if (interface == u"org.freedesktop.DBus.Properties")
        return message.createErrorReply(UnknownInterface,
                                        QStringLiteral("Interface %1 was not found in object %2")
                                            .arg(message.arguments().value(0).toString(), message.path()));
    if (!interface.isEmpty() && interface != QLatin1String(ordanex::cad::BusControlInterface))
        return message.createErrorReply(
            UnknownInterface,
            QStringLiteral("No such interface '%1' at object path '%2'").arg(interface, message.path()));
    const QString member = message.member();
    const QString signature = message.signature();
    for (const ControlCommand& command : controlCommands()) {
        // Name and signature must both match, so a known name with other argument types ends below
        // in the same error as an unknown name. That is why the error text quotes the signature.
        if (qtext::view(member) != command.name || signature != signatureOf(command))
            continue;
        try {
            const QList<QVariant> in = message.arguments();
            ordanex::cad::VariantArray args;
            // The matched signature guarantees one message argument for each declared one, because
            // every control type is a single D-Bus value, even the two-letter `as` and `ad`.
            for (std::size_t i = 0; i < command.arguments.size(); ++i)
                args.push_back(fromControlArgument(in[qsizetype(i)], command.arguments[i].value, session_));
            const ordanex::cad::Variant result = command.run(control_, args);
            // A command that declares no answer gets an empty reply, which still tells the caller
            // that it has finished.
            return command.answer ? message.createReply(toControlAnswer(result, *command.answer))
                                  : message.createReply();
        } catch (const std::exception& e) {
            // All failures of a command share one error name, whatever the kind of the exception;
            // only the text tells them apart.
            return message.createErrorReply(QLatin1String(ordanex::cad::BusControlError), QString::fromUtf8(e.what()));
        }
    }
    return message.createErrorReply(
        UnknownMethod,
        QStringLiteral("No such method '%1' in interface '%2' at object path '%3' "
                       "(signature '%4')")
            .arg(member, QLatin1String(ordanex::cad::BusControlInterface), message.path(), signature));
}

QString ControlCommandsObject::introspect(const QString&) const
{
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(ordanex::cad::BusControlInterface));
    for (const ControlCommand& command : controlCommands()) {
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(qtext::str(command.name));
        // Listing the answer ahead of the inputs does no harm, since readers sort arguments by
        // direction.
        if (command.answer)
            xml += QStringLiteral("      <arg type=\"%1\" direction=\"out\"/>\n").arg(busType(*command.answer));
        for (const ControlArgument& a : command.arguments)
            xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                       .arg(QLatin1String(a.name.data(), qsizetype(a.name.size())), busType(a.value));
        xml += QStringLiteral("    </method>\n");
    }
    xml += QStringLiteral("  </interface>\n");
    // answer replies to Introspect itself, so the standard interfaces have to be written out here.
    return xml
        + QStringLiteral("  <interface name=\"org.freedesktop.DBus.Properties\">\n"
                         "    <method name=\"Get\">\n"
                         "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                         "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                         "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
                         "    </method>\n"
                         "    <method name=\"Set\">\n"
                         "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                         "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                         "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
                         "    </method>\n"
                         "    <method name=\"GetAll\">\n"
                         "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                         "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n"
                         "    </method>\n"
                         "  </interface>\n"
                         "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                         "    <method name=\"Introspect\">\n"
                         "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
                         "    </method>\n"
                         "  </interface>\n"
                         "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
                         "    <method name=\"Ping\"/>\n"
                         "    <method name=\"GetMachineId\">\n"
                         "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
                         "    </method>\n"
                         "  </interface>\n");
}

} // namespace drawserver

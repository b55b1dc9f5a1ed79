/*
 * Serves a drawing session over D-Bus: automation calls go to the objects that bus paths name,
 * while a control object plays the operator and can make calls fail on purpose. A message runs
 * from DispatchObjects to BusServer::handleInvoke, which checks it in a fixed order, converts its
 * arguments and hands it to the target's invokeAsync. The reply leaves from a callback that may
 * run at once or only when an answer arrives, so a caller still waiting is watched and its prompts
 * are withdrawn if it goes. The control slots share the server's session, input and refusal
 * settings. publish creates and registers both bus objects, so it comes before any traffic.
 */
#include "BusServer.h"

#include "DrawingFiles.h"
#include "ObjectPaths.h"
#include "QtStrings.h"

#include "cad/AutomationError.h"
#include "cad/bus/BusNames.h"
#include "cad/bus/BusValues.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <algorithm>
#include <climits>
#include <cmath>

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

// Keeps the error kinds apart on the wire: an unknown member and a type mismatch get names of
// their own, and the remaining kinds share the general failure name.
QString errorNameOf(const AutomationError& e)
{
    switch (e.kind()) {
    case AutomationError::Kind::UnknownMember:
        return QLatin1String(bn::ErrorUnknownMember);
    case AutomationError::Kind::TypeMismatch:
        return QLatin1String(bn::ErrorTypeMismatch);
    default:
        return QLatin1String(bn::ErrorFailed);
    }
}

// Only a ServerObject has a path here, so another Dispatch in a result or argument throws a type
// mismatch. replyFor turns that into an error reply.
ordanex::cad::busvalues::PathOfObject pathOfObject()
{
    return [](const ordanex::cad::Dispatch& object) {
        const auto* own = dynamic_cast<const ServerObject*>(&object);
        if (!own)
            throw AutomationError("このサーバーのものではないオブジェクトです", AutomationError::Kind::TypeMismatch);
        return QDBusObjectPath(objectpaths::pathOf(*own));
    };
}

// The returned function holds the session by reference, so it must not outlive it. A path that
// names nothing throws instead of yielding a null object, which handleInvoke and SetVariable catch
// and report.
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
        // Lengths count UTF-16 units. If unit 1000 is the first half of a surrogate pair, the cut
        // falls at 999 so that no half character is left. A text of 1500 units thus ends up with
        // 1001, ellipsis included, or 1000 when a pair sat on the border.
        text.truncate(text[longest - 1].isHighSurrogate() ? longest - 1 : longest);
        text += u'…';
    }
    return text;
}

QDBusMessage replyFor(const QDBusMessage& call, const Outcome& outcome)
{
    // The conversion to bus values stays inside the try along with the rethrown error: a call that
    // succeeded but whose result cannot be expressed on the bus still gets an error reply, and the
    // exception does not escape into the callback.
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
    // Returning true tells QtDBus that the message is dealt with. That holds for refused calls
    // too, because handleInvoke sends their error replies itself.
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

BusServer::BusServer(Session& session, ScriptedInput& input) : session(session), input(input)
{}

BusServer::~BusServer() = default;

bool BusServer::publish(QDBusConnection connection, QString* error)
{
    objects_ = std::make_unique<DispatchObjects>(*this);
    control_ = std::make_unique<ControlObject>(*this);
    // The application is a single path, whereas SubPath routes everything below /Document to the
    // same handler, which looks the object up per call; documents can therefore come and go
    // without being registered. The chain stops at the first registration that fails.
    const bool ok = connection.registerVirtualObject(QLatin1String(bn::ApplicationPath), objects_.get(),
                                                     QDBusConnection::SingleNode)
        && connection.registerVirtualObject(QStringLiteral("/Document"), objects_.get(), QDBusConnection::SubPath)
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
    auto refuse = [&](const QString& name, const QString& text) { bus.send(message.createErrorReply(name, text)); };
    // QtDBus leaves introspection to a virtual object that claims its messages, so the complete
    // XML document has to be assembled here around the fragment from introspect.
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
    // D-Bus lets a caller omit the interface, so an empty one is accepted and the member name
    // alone decides.
    if ((!message.interface().isEmpty() && message.interface() != QLatin1String(bn::DispatchInterface))
        || message.member() != QLatin1String(bn::InvokeMember)) {
        refuse(UnknownMethod, QStringLiteral("%1.%2 はありません").arg(message.interface(), message.member()));
        return;
    }
    // The indexing of the argument list below relies on this check: a call with missing or
    // differently typed arguments does not get past it.
    if (message.signature() != QLatin1String(bn::InvokeSignature)) {
        refuse(InvalidArgs, QStringLiteral("Invoke の引数は (%1) です").arg(QLatin1String(bn::InvokeSignature)));
        return;
    }
    // A malformed call stays malformed however often it is tried: refused before busy.
    const QList<QVariant> in = message.arguments();
    const uint kind = in[1].toUInt();
    // The number is cast to InvokeKind further down, so other values must stop here. Combined
    // flags such as 3 are refused as well.
    if (kind != 1 && kind != 2 && kind != 4) {
        refuse(InvalidArgs, QStringLiteral("呼び出しの種類 %1 は 1, 2, 4 のどれでもありません").arg(kind));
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
    // The decrement stands last, so only calls to the chosen member that were not turned away as
    // busy or rejected are counted. With refuseAfter at 2, two matching calls pass and leave 1,
    // then 0; the third is refused and leaves -1, which switches the refusal off.
    if (refuseAfter >= 0 && in[0].toString().compare(refuseMember, Qt::CaseInsensitive) == 0 && refuseAfter-- == 0) {
        refuse(QLatin1String(bn::ErrorFailed), QStringLiteral("%1 の値を受け付けません").arg(refuseMember));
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
    // The callback may run after this function has returned, so it keeps its own copy of the
    // message to reply to. The delayed flag stops QtDBus from replying by itself.
    QDBusMessage call = message;
    call.setDelayedReply(true);
    // Shared with the callback, which can outlive this frame. It tells whether the answer came
    // during invokeAsync; only a call still open afterwards needs its caller watched.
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

void BusServer::watchCaller(const QString& caller, QDBusConnection bus)
{
    // Without a bus name there is nothing whose departure could be watched.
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
    // withdraw goes by caller name, not by call, so one watch serves several waiting calls. It
    // stays in place after they are answered, until the name leaves the bus.
    if (callers_->watchedServices().contains(caller))
        return;
    // The watch is added before the check below. In the opposite order, a caller leaving between
    // the two steps would go unnoticed and its prompts would stay.
    callers_->addWatchedService(caller);
    // It may have left before the watch began.
    if (!bus.interface()->isServiceRegistered(caller)) {
        callers_->removeWatchedService(caller);
        input.withdraw(qtext::u16(caller));
    }
}

// --- control

void ControlObject::failWith(const QString& text)
{
    sendErrorReply(QLatin1String(ordanex::cad::busnames::ControlError), text);
}

// When this returns null the error reply has already been sent, so callers just return. QtDBus
// then ignores the slot's return value: the 0 or empty string returned without a drawing does not
// reach the client.
Document* ControlObject::document()
{
    Document* d = server_.session.document().get();
    if (!d)
        failWith(QStringLiteral("開いている図面がありません"));
    return d;
}

// Checks a handle against the drawing open now, when the answer is queued, so a mistake is
// reported to whoever scripts it and not to the later automation call. On false the error reply
// has been sent.
bool ControlObject::names(const QString& path)
{
    Document* d = document();
    if (!d)
        return false;
    try {
        d->drawing.resolvePick(qtext::u16(path));
        return true;
    } catch (const AutomationError& e) {
        failWith(QString::fromUtf8(e.what()));
        return false;
    }
}

void ControlObject::PickEntity(const QString& handle)
{
    if (names(handle))
        server_.input.queue({PickAnswer::Kind::Entity, qtext::u16(handle), {}, {}});
}

void ControlObject::Miss()
{
    server_.input.queue({PickAnswer::Kind::Miss, {}, {}, {}});
}

void ControlObject::PickPoint(const QList<double>& xyz)
{
    // NaN and infinities are refused along with wrong counts. Two numbers mean a point at height
    // zero: 1, 2 is queued as 1, 2, 0.
    if ((xyz.size() != 2 && xyz.size() != 3)
        || !std::all_of(xyz.begin(), xyz.end(), [](double d) { return std::isfinite(d); }))
        return failWith(QStringLiteral("点は 2 つか 3 つの有限の数です"));
    server_.input.queue({PickAnswer::Kind::Point, {}, {xyz[0], xyz[1], xyz.size() == 3 ? xyz[2] : 0.0}, {}});
}

void ControlObject::Select(const QStringList& handles)
{
    // All handles are checked before anything is queued, so one bad handle leaves the queue as it
    // was. An empty list passes and queues an empty selection.
    for (const QString& handle : handles)
        if (!names(handle))
            return;
    server_.input.queue({PickAnswer::Kind::Selection, {}, {}, qtext::handles(handles)});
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
    return qtext::list(server_.session.prompts());
}

int ControlObject::UndoGroups()
{
    Document* d = document();
    return d ? d->undoGroups() : 0;
}

int ControlObject::OpenUndoGroups()
{
    Document* d = document();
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
    // Zero gives a deadline that has already expired and so ends the busy state early. Widening
    // from unsigned keeps the value from turning negative, which QDeadlineTimer would take as no
    // end at all.
    server_.busyUntil = QDeadlineTimer(qint64(ms));
}

void ControlObject::SetRejecting(uint ms)
{
    server_.rejectingUntil = QDeadlineTimer(qint64(ms));
}

void ControlObject::RefuseCall(const QString& member, uint after)
{
    server_.refuseMember = member;
    // Capped because a larger count would turn negative in the int, and a negative count means
    // that nothing is refused. Zero refuses the very next matching call.
    server_.refuseAfter = int(std::min<uint>(after, INT_MAX));
}

void ControlObject::Open(const QString& path)
{
    try {
        openDrawing(server_.session, path);
    } catch (const AutomationError& e) {
        failWith(QString::fromUtf8(e.what()));
    }
    server_.notifyChanged();
}

void ControlObject::Save(const QString& path)
{
    try {
        saveDrawing(server_.session, path);
    } catch (const AutomationError& e) {
        failWith(QString::fromUtf8(e.what()));
    }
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
        // Names are stored in upper case, so a name sent in different cases reaches one entry. The
        // right side is evaluated first, so a value that fails to convert neither changes the
        // entry nor creates one.
        d->variables[upper(qtext::u16(name))] =
            ordanex::cad::busvalues::fromBus(value.variant(), objectAtPath(server_.session));
    } catch (const AutomationError& e) {
        failWith(QString::fromUtf8(e.what()));
    }
}

} // namespace drawserver

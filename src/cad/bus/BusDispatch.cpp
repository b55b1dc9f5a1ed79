/*
 * Sends a late-bound call over the bus and turns the answer into values or an AutomationError.
 * invoke packs member, kind and arguments into one message, sends it until it is answered or
 * finally refused, and hands the arguments the server wrote back through `args`. Objects cross as
 * paths, and two lambdas tie the value conversion to this connection and service. errorFromReply
 * picks the operator's sentence and the error's kind, and the kind decides whether a repeat is
 * considered.
 */
#include "cad/bus/BusDispatch.h"

#include "cad/AutomationError.h"
#include "cad/MessageFilter.h"
#include "cad/bus/BusNames.h"
#include "cad/bus/BusValues.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace ordanex::cad {

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

bool isVanishedPeer(const QString& errorName)
{
    // These names mean that the peer is gone or unreachable. NoReply belongs here because the bus
    // also sends it when a peer drops off before answering a call.
    static const QStringList names{
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
    };
    return names.contains(errorName);
}

AutomationError errorFromReply(const QDBusMessage& reply, const QString& member)
{
    using Kind = AutomationError::Kind;
    const QString name = reply.errorName();
    const std::string call = utf8(member);
    // Texts of our own error names come from the server and are the operator's; the bus
    // library's wording goes to the error stream, and the operator reads one sentence.
    const auto logged = [&] { qWarning().noquote() << member << ":" << name << ":" << reply.errorMessage(); };
    // A server that gives no text still yields a full sentence: a failed `Open` becomes "Open
    // が失敗しました".
    if (name == QLatin1String(BusErrorFailed)) {
        const QString text = reply.errorMessage();
        return AutomationError(text.isEmpty() ? call + " が失敗しました" : utf8(text), Kind::Failed);
    }
    if (name == QLatin1String(BusErrorTypeMismatch)) {
        const QString text = reply.errorMessage();
        return AutomationError(text.isEmpty() ? call + " の引数の型が合いません" : utf8(text), Kind::TypeMismatch);
    }
    if (name == QLatin1String(BusErrorRetryLater))
        return AutomationError("CAD アプリケーションがビジー状態のため " + call + " が受け付けられませんでした",
                               Kind::RetryLater);
    if (name == QLatin1String(BusErrorRejected))
        return AutomationError("CAD アプリケーションが " + call + " を拒否しました", Kind::Rejected);
    if (name == QLatin1String(BusErrorUnknownMember))
        return AutomationError("CAD アプリケーションに " + call + " というメンバーはありません", Kind::UnknownMember);
    // Reached only when the name is none of the five shared error names, which have all returned
    // above.
    logged();
    if (isVanishedPeer(name))
        return AutomationError("CAD アプリケーションとの接続が失われました。", Kind::Disconnected);
    return AutomationError("CAD アプリケーションの " + call + " が失敗しました。", Kind::Failed);
}

} // namespace

BusDispatch::BusDispatch(QDBusConnection connection, QString service, QString path)
    : connection_(std::move(connection)), service_(std::move(service)), path_(std::move(path))
{}

Variant BusDispatch::invoke(std::u16string_view member, InvokeKind kind, VariantArray& args)
{
    const QString memberName = QStringView(member).toString();

    const PathOfObject pathOf = [this](const Dispatch& object) {
        const auto* other = dynamic_cast<const BusDispatch*>(&object);
        // A path has meaning only within its own server; sent to another, it could name an
        // unrelated object there.
        if (!other || other->service_ != service_)
            throw AutomationError("この CAD アプリケーションのものではないオブジェクトは渡せません",
                                  AutomationError::Kind::TypeMismatch);
        return QDBusObjectPath(other->path_);
    };
    const ObjectAtPath objectAt = [this](const QString& path) -> DispatchPtr {
        return std::make_shared<BusDispatch>(connection_, service_, path);
    };

    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, QLatin1String(BusDispatchInterface),
                                                       QLatin1String(BusInvokeMember));
    // Together these form the signature `suav`. An argument that cannot travel throws here, before
    // anything is sent.
    call << memberName << static_cast<uint>(kind) << QVariant(toBusList(args, pathOf));

    QElapsedTimer sinceFirstTry;
    // Started once, outside the loop, so that the filter sees the time since the first try:
    // refused at once, paused for 300 ms and refused again, it is told about 300, not 0.
    sinceFirstTry.start();
    for (;;) {
        const QDBusMessage reply = connection_.call(call, QDBus::Block, NoTimeout);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            const QList<QVariant> out = reply.arguments();
            // A valid answer is a pair: the result, then the arguments as the server left them.
            if (out.size() != 2)
                throw AutomationError("CAD アプリケーションの応答が不正です (" + utf8(memberName) + ")",
                                      AutomationError::Kind::TypeMismatch);
            Variant result = fromBus(out[0], objectAt);
            VariantArray written = fromBusList(out[1], objectAt);
            // Arguments are matched by position, so the list must come back as long as it went
            // out. `args` is assigned only after all checks, and a bad answer leaves the caller's
            // values as they were.
            if (written.size() != args.size())
                throw AutomationError("CAD アプリケーションの応答が不正です (" + utf8(memberName) + ")",
                                      AutomationError::Kind::TypeMismatch);
            args = std::move(written);
            return result;
        }

        AutomationError error = errorFromReply(reply, memberName);
        // Only a call that was turned away may be repeated; after other errors the member may
        // already have run.
        const bool turnedAway =
            error.kind() == AutomationError::Kind::RetryLater || error.kind() == AutomationError::Kind::Rejected;
        const MessageFilterPtr filter = turnedAway ? currentMessageFilter() : nullptr;
        if (!filter)
            throw error;
        const std::uint32_t rejectType =
            error.kind() == AutomationError::Kind::RetryLater ? SERVERCALL_RETRYLATER : SERVERCALL_REJECTED;
        const std::int32_t waitMs =
            filter->RetryRejectedCall(0, static_cast<std::uint32_t>(sinceFirstTry.elapsed()), rejectType);
        // A negative answer gives up with the error just received, 0 repeats at once, and 250
        // repeats after 250 ms.
        if (waitMs < 0)
            throw error;
        // The caller's events stay waiting, as they do during the call itself.
        QThread::msleep(static_cast<unsigned long>(waitMs));
    }
}

} // namespace ordanex::cad

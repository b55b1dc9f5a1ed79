/*
 * Finds a running application by asking the bus who owns the name made from its class id.
 * isRunning and activeObject both go through ownerOf, which has three outcomes: the owner's unique
 * name, an empty string for "not running", or an AutomationError when the bus itself fails.
 * classIdFromProgId asks only the class registry, so it works without a bus.
 */
#include "cad/bus/BusApplicationLocator.h"

#include "cad/AutomationError.h"
#include "cad/bus/BusDispatch.h"
#include "cad/bus/BusNames.h"
#include "cad/bus/ClassRegistry.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDebug>

namespace ordanex::cad {

BusApplicationLocator::BusApplicationLocator(std::optional<QDBusConnection> connection)
    : connection_(std::move(connection))
{}

QDBusConnection& BusApplicationLocator::connection()
{
    // The connection is kept even if joining failed, so the user of this method has to test
    // isConnected().
    if (!connection_)
        connection_ = QDBusConnection::sessionBus();
    return *connection_;
}

std::optional<ClassId> BusApplicationLocator::classIdFromProgId(std::u16string_view progId)
{
    return registeredClassId(QStringView(progId.data(), qsizetype(progId.size())));
}

namespace {

// The operator reads one sentence; the bus library's wording goes to the error stream.
[[noreturn]] void busUnreachable(const QString& detail)
{
    qWarning().noquote() << "session bus:" << detail;
    throw AutomationError("D-Bus のセッションバスに接続できないため、CAD アプリケーションを探せません。",
                          AutomationError::Kind::Disconnected);
}

} // namespace

QString BusApplicationLocator::ownerOf(const ClassId& classId)
{
    const QString name = runningBusName(classId);
    // A malformed class id yields no bus name; it counts as not running, and the bus is not joined
    // for it.
    if (name.isEmpty())
        return {};
    QDBusConnection& bus = connection();
    if (!bus.isConnected())
        busUnreachable(bus.lastError().isValid() ? bus.lastError().message() : QStringLiteral("not connected"));
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << name;
    const QDBusMessage reply = bus.call(ask, QDBus::Block);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        return reply.arguments().constFirst().toString();
    // No owner is the one answer that means "not running"; anything else is the bus failing.
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {};
    busUnreachable(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
}

bool BusApplicationLocator::isRunning(const ClassId& classId)
{
    return !ownerOf(classId).isEmpty();
}

DispatchPtr BusApplicationLocator::activeObject(const ClassId& classId)
{
    const QString owner = ownerOf(classId);
    // The owner is asked for afresh, since an instance seen by isRunning may have quit in the
    // meantime.
    if (owner.isEmpty())
        throw AutomationError("CAD アプリケーションが起動していません", AutomationError::Kind::Disconnected);
    return std::make_shared<BusDispatch>(connection(), owner, QLatin1String(BusApplicationPath));
}

} // namespace ordanex::cad

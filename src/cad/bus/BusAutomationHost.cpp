/*
 * Looks up classes and running applications over a connection handed in by the caller. isRunning
 * and activeObject rest on ownerOf, whose empty result covers every case without an owner's name,
 * be it a malformed class id, a closed connection or an error reply.
 */
#include "cad/bus/BusAutomationHost.h"

#include "cad/AutomationError.h"
#include "cad/bus/BusDispatch.h"
#include "cad/bus/BusNames.h"
#include "cad/bus/ClassRegistry.h"

#include <QDBusMessage>

namespace cad {

BusAutomationHost::BusAutomationHost(QDBusConnection connection) : connection_(std::move(connection)) {}

std::optional<ClassId> BusAutomationHost::classIdFromProgId(std::u16string_view progId)
{
    return classregistry::lookup(QStringView(progId.data(), qsizetype(progId.size())));
}

QString BusAutomationHost::ownerOf(const ClassId& classId)
{
    const QString name = classregistry::runningBusName(classId);
    if (name.isEmpty() || !connection_.isConnected())
        return {};
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << name;
    const QDBusMessage reply = connection_.call(ask, QDBus::Block);
    // The error name is not looked at: a failing bus reads the same as a name nobody owns, so
    // isRunning answers false for both.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

bool BusAutomationHost::isRunning(const ClassId& classId)
{
    return !ownerOf(classId).isEmpty();
}

DispatchPtr BusAutomationHost::activeObject(const ClassId& classId)
{
    const QString owner = ownerOf(classId);
    // With an unusable connection the caller also gets this "not running" error.
    if (owner.isEmpty())
        throw AutomationError("CAD アプリケーションが起動していません", AutomationError::Kind::Disconnected);
    return std::make_shared<BusDispatch>(connection_, owner, QLatin1String(busnames::ApplicationPath));
}

} // namespace cad

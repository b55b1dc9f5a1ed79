/*
 * Puts a session on the session bus under one or more ProgIDs that share a class id. `prepare`
 * settles the names, the class id and the bus connection and refuses a second server; `serve` then
 * registers the class for each ProgID, publishes the session and claims the bus name that belongs
 * to the class id. Owning that name is what marks a server as running, so both steps rest on it.
 */
#include "Serving.h"

#include "BusServedSession.h"
#include "cad/AutomationError.h"
#include "cad/CadConnection.h"
#include "cad/bus/ClassRegistry.h"

#include <QDBusConnectionInterface>

namespace drawserver {

namespace {

class BusServing final : public Serving {
public:
    BusServing(QStringList progIds, ordanex::cad::ClassId classId, QDBusConnection bus)
        : progIds_(std::move(progIds)), classId_(classId), bus_(std::move(bus))
    {}

    // The first ProgID stands for the server in messages. The list must not be empty, which
    // `prepare` ensures by filling in defaults.
    QString progId() const override { return progIds_.constFirst(); }

    QString runningName() const { return ordanex::runningBusName(classId_); }
    QString alreadyRunning() const
    {
        return QStringLiteral("%1 is already running (%2 has an owner)").arg(progId(), runningName());
    }

    bool serve(Session& session, ScriptedInput& input, std::function<void()> changed, QString* error) override
    {
        try {
            // A failed registration arrives as an exception, but callers of `serve` expect false
            // and a text, so it is turned into those here.
            for (const QString& id : std::as_const(progIds_))
                ordanex::registerClass(id, classId_);
        } catch (const ordanex::cad::AutomationError& e) {
            *error = QString::fromUtf8(e.what());
            return false;
        }
        server_ = std::make_unique<BusServedSession>(session, input);
        // Set before publishing, so that the callback is in place by the time calls can arrive.
        server_->changed = std::move(changed);
        if (!server_->publish(bus_, error))
            return false;
        // The name is claimed last, so whoever sees it finds the session published already.
        // Without DontQueueService a taken name would put this process in line for it instead of
        // failing at once.
        const auto reply = bus_.interface()->registerService(runningName(), QDBusConnectionInterface::DontQueueService,
                                                             QDBusConnectionInterface::DontAllowReplacement);
        // Two servers started together can both pass the check in `prepare`; only one of them gets
        // ServiceRegistered here, and the other gives up.
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            *error = alreadyRunning();
            return false;
        }
        return true;
    }

private:
    QStringList progIds_;
    ordanex::cad::ClassId classId_;
    QDBusConnection bus_;
    std::unique_ptr<BusServedSession> server_;
};

} // namespace

std::unique_ptr<Serving> Serving::prepare(QStringList progIds, const QString& classId, QString* error)
{
    if (progIds.isEmpty()) {
        // Version-independent and versioned, as a CAD application registers itself.
        const QString progId = QStringView(ordanex::cad::DefaultProgID).toString();
        // A default of "A.B" gives "A.B" and "A.B.1", in this order, since the first one also
        // names the server.
        progIds = {progId, progId + QStringLiteral(".1")};
    }
    for (const QString& id : std::as_const(progIds))
        if (!ordanex::isValidProgId(id)) {
            *error = QStringLiteral("not a valid ProgID: \"%1\"").arg(id);
            return nullptr;
        }
    // Only the first ProgID counts for the derived id, so reordering the list changes the class.
    // An explicit class id replaces it below.
    ordanex::cad::ClassId id = ordanex::derivedClassId(progIds.constFirst());
    if (!classId.isEmpty()) {
        const auto given = ordanex::canonicalClassId(classId);
        if (!given) {
            *error = QStringLiteral("not a UUID: \"%1\"").arg(classId);
            return nullptr;
        }
        id = *given;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("no session bus: %1").arg(bus.lastError().message());
        return nullptr;
    }
    auto serving = std::make_unique<BusServing>(std::move(progIds), id, bus);
    // Checked before the class file is written, so that a second start leaves the first alone.
    if (bus.interface()->isServiceRegistered(serving->runningName())) {
        *error = serving->alreadyRunning();
        return nullptr;
    }
    return serving;
}

} // namespace drawserver

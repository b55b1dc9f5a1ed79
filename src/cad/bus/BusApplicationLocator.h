#pragma once

#include "cad/ApplicationLocator.h"

#include <QDBusConnection>

#include <optional>

namespace ordanex::cad {

// The class registry and the running objects on the session bus: a running instance owns the
// class's running name, and its application object is `/Application` of that name's owner.
class BusApplicationLocator final : public ApplicationLocator {
public:
    // Without a connection, the session bus is joined at the first lookup, not at start-up.
    explicit BusApplicationLocator(std::optional<QDBusConnection> connection = std::nullopt);

    std::optional<ClassId> classIdFromProgId(std::u16string_view progId) override;
    bool isRunning(const ClassId& classId) override;
    // Bound to the owner's unique name as it is now: calls never reach a later instance.
    DispatchPtr activeObject(const ClassId& classId) override;

private:
    QString ownerOf(const ClassId& classId);
    QDBusConnection& connection();

    std::optional<QDBusConnection> connection_;
};

} // namespace ordanex::cad

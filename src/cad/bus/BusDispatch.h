#pragma once

#include "cad/Dispatch.h"

#include <QDBusConnection>
#include <QString>

#include <climits>

namespace ordanex::cad {

// An object of a CAD application on the bus: late-bound calls go to its `Invoke`. The calling
// thread blocks without dispatching its events until the answer comes; there is no timeout,
// since a pick waits for the operator. A call the server turns away as busy or rejected is
// handed to the thread's message filter, which may have it repeated after a pause.
class BusDispatch final : public Dispatch {
public:
    // The largest timeout the bus library accepts, which it takes as none.
    static constexpr int NoTimeout = INT_MAX;

    // `service` is the unique name of the server, so that a restarted server is another peer.
    BusDispatch(QDBusConnection connection, QString service, QString path);

    Variant invoke(std::u16string_view member, InvokeKind kind, VariantArray& args) override;

    const QString& service() const { return service_; }
    const QString& path() const { return path_; }

private:
    QDBusConnection connection_;
    QString service_;
    QString path_;
};

} // namespace ordanex::cad

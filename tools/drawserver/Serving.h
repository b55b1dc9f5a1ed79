#pragma once

#include "model/InputSource.h"
#include "model/Session.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace drawserver {

// The platform's way of serving the model as the program sees it: the session bus on Linux
// (bus/Serving_bus.cpp), COM on Windows (com/Serving_com.cpp).
class Serving {
public:
    virtual ~Serving() = default;

    // Checks the ProgIDs (the first names the class; none: the platform's default) and the class
    // id (empty: derived from the ProgID), and that no server of the class runs yet. Fails with
    // the reason.
    static std::unique_ptr<Serving> prepare(QStringList progIds, const QString& classId, QString* error);

    // The ProgID whose class is served, as the window names it.
    virtual QString progId() const = 0;
    // Registers the class and serves the session's objects and the control object; the running
    // name comes last, since whoever sees it can call at once. `changed` follows every answered
    // call and every change through the control object. Fails with the reason.
    virtual bool serve(Session& session, ScriptedInput& input, std::function<void()> changed, QString* error) = 0;
};

} // namespace drawserver

#pragma once

#include "model/ServerObject.h"
#include "model/Session.h"

#include <QString>

#include <memory>

namespace drawserver {

// The bus names of the automation objects: /Application, /Document/<id> and its parts
// /Utility, /ModelSpace, /SelectionSet and /Entity/<handle>. The model knows nothing of them.
namespace objectpaths {

QString pathOf(const ServerObject& object);
// The object a path names now; none for a path that names nothing, or a closed document's or
// an erased entity's.
std::shared_ptr<ServerObject> objectAt(Session& session, const QString& path);

} // namespace objectpaths

} // namespace drawserver

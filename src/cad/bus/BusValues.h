#pragma once

#include "cad/Variant.h"

#include <QDBusObjectPath>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace ordanex::cad::busvalues {

// Object references travel as object paths of the peer that serves them; "/" is no object.
// Both directions throw AutomationError (TypeMismatch) for what the mapping cannot carry.
using PathOfObject = std::function<QDBusObjectPath(const Dispatch& object)>;
using ObjectAtPath = std::function<DispatchPtr(const QString& path)>;

inline constexpr char NoObjectPath[] = "/";

// The value to put inside a bus variant.
QVariant toBus(const Variant& value, const PathOfObject& pathOf);
// The contents of an `av`.
QVariantList toBusList(const VariantArray& values, const PathOfObject& pathOf);

// A value read from a bus variant (a QDBusVariant, or what it holds).
Variant fromBus(const QVariant& value, const ObjectAtPath& objectAt);
// An `av` argument as the bus delivers it.
VariantArray fromBusList(const QVariant& list, const ObjectAtPath& objectAt);

} // namespace ordanex::cad::busvalues

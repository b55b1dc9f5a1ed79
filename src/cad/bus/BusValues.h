#pragma once

#include "cad/Variant.h"

#include <QDBusObjectPath>
#include <QVariant>
#include <QVariantList>

#include <functional>

// The bus transport's values, beside its names (cad/bus/BusNames.h).
namespace ordanex {

// Object references travel as object paths of the peer that serves them; "/" is no object.
// Both directions throw AutomationError (TypeMismatch) for what the mapping cannot carry.
using PathOfObject = std::function<QDBusObjectPath(const cad::Dispatch& object)>;
using ObjectAtPath = std::function<cad::DispatchPtr(const QString& path)>;

inline constexpr char NoObjectPath[] = "/";

// The value to put inside a bus variant.
QVariant toBus(const cad::Variant& value, const PathOfObject& pathOf);
// The contents of an `av`.
QVariantList toBusList(const cad::VariantArray& values, const PathOfObject& pathOf);

// A value read from a bus variant (a QDBusVariant, or what it holds).
cad::Variant fromBus(const QVariant& value, const ObjectAtPath& objectAt);
// An `av` argument as the bus delivers it.
cad::VariantArray fromBusList(const QVariant& list, const ObjectAtPath& objectAt);

} // namespace ordanex

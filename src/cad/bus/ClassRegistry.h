#pragma once

#include "cad/ApplicationLocator.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace ordanex {

// ProgIDs name classes through files: `<data dir>/ordanex/classes/<ProgID>` holds the class id.
// The data dirs are $XDG_DATA_HOME (default ~/.local/share), then each $XDG_DATA_DIRS entry.

// Letters and digits of ASCII and dots, a letter first, at most 39 characters. Only a name of
// this form is ever turned into a path.
bool isValidProgId(QStringView progId);

// The folders searched, in order; the first is where registerClass writes.
QStringList classFolders();

// The class registered for a ProgID, found without regard to letter case; none for an invalid or
// unregistered ProgID, or for a class file that holds no UUID. The first folder holding the file
// decides.
std::optional<cad::ClassId> registeredClassId(QStringView progId);

// Writes the class file into the user's folder, replacing one of the same ProgID in other letter
// case. Throws AutomationError when it cannot.
void registerClass(QStringView progId, const cad::ClassId& classId);

// A class id in its canonical form (lower case, hyphens, no braces); none if `text` is no UUID.
std::optional<cad::ClassId> canonicalClassId(QStringView text);

// A stable class id for a ProgID, derived from the name.
cad::ClassId derivedClassId(QStringView progId);

// The bus name a running instance of the class owns; empty for a malformed class id.
QString runningBusName(const cad::ClassId& classId);

} // namespace ordanex

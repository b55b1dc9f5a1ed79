#pragma once

#include "partslist/FieldList.h"

#include <QChar>
#include <QStringList>
#include <QStringView>

namespace ordanex {

// Strict delimiting: blanks belong to the field. A field that starts with a double quote runs to
// the next single double quote ("" stands for one, delimiters inside are text, no closing quote
// runs to the end); what follows a closing quote up to the next delimiter is a field of its own.
// An empty line has no fields; a delimiter at the end adds an empty last field.
// `out` is cleared first; reusing one list across lines avoids an allocation per line.
void splitFields(QStringView line, QChar delimiter, FieldList& out);
QStringList splitFields(QStringView line, QChar delimiter);

} // namespace ordanex

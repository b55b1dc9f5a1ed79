#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace ordanex {

// Qt forwards of text/CharRules.h.

// Removes every character with a code of 32 or less from both ends.
// The ideographic space U+3000 is not a blank here.
QStringView trimmedView(QStringView s);
QString trimmed(QStringView s);
bool isBlank(QStringView s);

// Only a-z become A-Z; full-width letters and everything else stay.
QString asciiUpper(QStringView s);
void asciiUpperInPlace(QString& s);

// The lines with their blanks trimmed, empty ones dropped; a line with no blank at either end
// is shared, not copied.
QStringList trimmedNonEmptyLines(const QStringList& lines);

// Wildcard match with * and ?, letters compared without regard to case.
bool wildcardMatch(QStringView pattern, QStringView name);

} // namespace ordanex

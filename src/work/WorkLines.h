#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ordanex {

// The work lines taken from the paste area: with a filter, only lines in which the filter
// occurs once the ASCII letters of both are upper-cased (the line is tested untrimmed);
// every kept line trimmed, blank ones dropped.
QStringList extractWorkLines(const QStringList& pasteLines, const QString& filter);

// Ascending by the locale's comparison with letter case ignored in every locale; lines that
// differ in width or kana type are different lines. Duplicates stay.
QStringList sortWorkLines(const QStringList& lines, const QLocale& locale = QLocale());

// Whether the buttons that write the current-line box may run: its trimmed text is not empty.
bool currentLineCanBePoured(QStringView currentLineBox);

} // namespace ordanex

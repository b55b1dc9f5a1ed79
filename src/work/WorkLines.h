#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

class QLabel;
class QLineEdit;

namespace ordanex {

class TextEditor;

// The work lines taken from the paste area: with a filter, only lines in which the filter
// occurs once the ASCII letters of both are upper-cased (the line is tested untrimmed);
// every kept line trimmed, blank ones dropped.
QStringList extractWorkLines(const QStringList& pasteLines, const QString& filter);

// Ascending by the locale's comparison with letter case ignored in every locale; lines that
// differ in width or kana type are different lines. Duplicates stay.
QStringList sortWorkLines(const QStringList& lines, const QLocale& locale = QLocale());

// Whether the buttons that write the current-line box may run: its trimmed text is not empty.
bool currentLineCanBePoured(QStringView currentLineBox);

// The current line trimmed: work line CaretY, empty when there is none.
QString currentWorkLine(const TextEditor& workArea);

// The work area's steps on the widgets, one call per handler.
// Extraction: the work area's whole text replaced in one step that leaves no undo history;
// the paste area is not touched.
void extractIntoWorkArea(const TextEditor& pasteArea, const QString& filter, TextEditor& workArea);
void sortWorkArea(TextEditor& workArea);
// The current line taken up: the box gets the trimmed line, the label the line number.
void takeUpCurrentLine(const TextEditor& workArea, QLineEdit& currentLineBox, QLabel& lineNumber);

} // namespace ordanex

#pragma once

#include "work/WorkLines.h"

class QLabel;
class QLineEdit;

namespace ordanex {

class TextEditor;

// The current line trimmed: work line CaretY, empty when there is none.
QString currentWorkLine(const TextEditor& workArea);

// The work area's steps on the widgets, one call per handler.
// Extraction: the work area's whole text replaced in one step that leaves no undo history;
// the paste area is not touched. `index` keeps the paste area's lines prepared between
// keystrokes in the filter box.
void extractIntoWorkArea(const TextEditor& pasteArea, const QString& filter, TextEditor& workArea,
                         WorkLineIndex& index);
void sortWorkArea(TextEditor& workArea);
// The current line taken up: the box gets the trimmed line, the label the line number.
void takeUpCurrentLine(const TextEditor& workArea, QLineEdit& currentLineBox, QLabel& lineNumber);

} // namespace ordanex

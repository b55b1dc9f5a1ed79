#pragma once

#include <QString>
#include <QStringList>

namespace ordanex {

class TextEditor;

// The lines of a text file as the paste area takes it: a byte-order mark, else the first
// non-ASCII run decides between UTF-8 and the legacy code page; lines end at CR LF, LF, CR
// or U+2028, and a final break adds an empty last line. Throws ordanex::Error when the
// file cannot be read. The path is used whole, however long.
QStringList readPasteFile(const QString& path);

// Replaces the whole text of the paste area by the file's lines, in one undo step. When the
// file cannot be read the error propagates and the paste area stays as it was.
void loadPasteFile(TextEditor& pasteArea, const QString& path);

// The space clean-up of the paste area, as one undo step.
void cleanUpSpaces(TextEditor& pasteArea);

} // namespace ordanex

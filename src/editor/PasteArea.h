#pragma once

#include "editor/PasteText.h"

namespace ordanex {

class TextEditor;

// Replaces the whole text of the paste area by the file's lines, in one undo step. When the
// file cannot be read the error propagates and the paste area stays as it was.
void loadPasteFile(TextEditor& pasteArea, const QString& path);

// The space clean-up of the paste area, as one undo step.
void cleanUpSpaces(TextEditor& pasteArea);

} // namespace ordanex

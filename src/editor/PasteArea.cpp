/*
 * Both functions work out the full list of lines before the editor's text is touched.
 */
#include "editor/PasteArea.h"

#include "editor/TextEditor.h"

namespace ordanex {

void loadPasteFile(TextEditor& pasteArea, const QString& path)
{
    pasteArea.setLines(readPasteFile(path));
}

void cleanUpSpaces(TextEditor& pasteArea)
{
    pasteArea.setLines(trimmedNonEmptyLines(pasteArea.lines()));
}

} // namespace ordanex

#include "editor/PasteArea.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "editor/TextEditor.h"

namespace ordanex {

QStringList readPasteFile(const QString& path)
{
    const DecodedText decoded = decodeSniffing(readWholeFile(path));
    const QList<QStringView> views =
        splitLines(decoded.text, FinalBreak::AddsEmptyLine, LineSeparators::CrLfAndU2028);
    QStringList lines;
    lines.reserve(views.size());
    for (QStringView line : views)
        lines.append(line.toString());
    return lines;
}

void loadPasteFile(TextEditor& pasteArea, const QString& path)
{
    pasteArea.setLines(readPasteFile(path));
}

void cleanUpSpaces(TextEditor& pasteArea)
{
    pasteArea.setLines(trimmedNonEmptyLines(pasteArea.lines()));
}

} // namespace ordanex

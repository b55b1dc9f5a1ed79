/*
 * Reads, decodes and splits a file, then hands its lines on as strings.
 */
#include "editor/PasteText.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"

namespace ordanex {

QStringList readPasteFile(const QString& path)
{
    const DecodedText decoded = decodeSniffing(readWholeFile(path));
    const QList<QStringView> views =
        splitLines(decoded.text, FinalBreak::AddsEmptyLine, text::LineBreaks::CrLfAndU2028);
    QStringList lines;
    lines.reserve(views.size());
    // The views point into decoded.text, which ends with this function, so each line is copied.
    for (QStringView line : views)
        lines.append(line.toString());
    return lines;
}

} // namespace ordanex

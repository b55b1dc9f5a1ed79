#include "partslist/PartsListReader.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "partslist/FieldSplitter.h"
#include "partslist/PartsFilter.h"

namespace ordanex {

std::optional<PartsListContent> parsePartsList(QStringView text, QStringView filterText)
{
    const QList<QStringView> lines = splitLines(text, FinalBreak::AddsNoLine);
    if (lines.isEmpty())
        return std::nullopt;

    const QChar delimiter = lines.first().contains(u'\t') ? QChar(u'\t') : QChar(u',');
    PartsFilter filter(filterText);

    PartsListContent content;
    const int lineCount = int(lines.size());
    FieldList fields;
    splitFields(lines.first(), delimiter, fields);
    content.colCount = fields.count() + 1;
    content.rowCount = lineCount + 1;

    FieldList header;
    for (int c = 1; c < content.colCount; ++c)
        header.append(QString::number(c));
    content.cells.reserveRows(lineCount + 1);
    content.cells.setRow(0, std::move(header));
    content.cells.setNumberedRows(lineCount);

    // Upper-casing the whole text once is far cheaper than once per line.
    QString upperText;
    if (filter.hasWords())
        upperText = asciiUpper(text);

    int shown = 0;
    for (const QStringView line : lines) {
        const QStringView upperLine = filter.hasWords()
            ? QStringView(upperText).sliced(line.data() - text.data(), line.size())
            : line;
        if (!filter.accepts(line, upperLine, delimiter, fields))
            continue;
        ++shown;
        content.cells.setRow(shown, std::move(fields));
        fields = FieldList();
    }

    if (shown >= 1) {
        content.rowCount = shown + 1;
    } else {
        content.rowCount = 2;
        for (int c = 1; c < content.colCount; ++c)
            content.cells.setCell(c, 1, QString());
    }
    return content;
}

std::optional<PartsListContent> readPartsList(const QString& path, QStringView filterText)
{
    const QString text = decodeWithBom(readWholeFile(path)).text;
    return parsePartsList(text, filterText);
}

} // namespace ordanex

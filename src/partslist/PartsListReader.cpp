#include "partslist/PartsListReader.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "partslist/FieldSplitter.h"
#include "partslist/PartsFilter.h"

#include <algorithm>
#include <utility>

namespace ordanex {

namespace {

// `lines` are views into `text`; the first line of the file is `firstLine`, and the file had
// `lineCount` lines, of which `lines` are the ones the filter may show.
std::optional<PartsListContent> fill(QStringView firstLine, QStringView text,
                                     const QList<QStringView>& lines, int lineCount,
                                     QStringView filterText)
{
    if (lineCount == 0)
        return std::nullopt;

    const QChar delimiter = firstLine.contains(u'\t') ? QChar(u'\t') : QChar(u',');
    PartsFilter filter(filterText);

    PartsListContent content;
    FieldList fields;
    splitFields(firstLine, delimiter, fields);
    content.colCount = fields.count() + 1;
    content.rowCount = lineCount + 1;

    FieldList header;
    for (int c = 1; c < content.colCount; ++c)
        header.append(QString::number(c));
    content.cells.reserveRows(int(std::min<qsizetype>(lineCount, lines.size())) + 1);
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

// A word made of ASCII characters that decode only from themselves can be sought in the bytes.
bool soughtInBytes(const QString& word)
{
    if (word.isEmpty())
        return false;
    for (const QChar c : word)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F || c == u'"' || c == u'\\' || c == u'~')
            return false;
    return true;
}

// The first line and the lines whose bytes hold every word, back to back, with the mark of
// `bytes`: a filtered load then decodes and splits only those. Nothing when the words or the
// encoding do not allow it. `lineCount` and `firstKept` tell what was dropped.
std::optional<QByteArray> keptBytes(const QByteArray& bytes, const QStringList& words,
                                    int& lineCount, bool& firstKept)
{
    if (words.isEmpty() || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return std::nullopt;
    QList<QByteArray> wanted;
    for (const QString& w : words) {
        if (!soughtInBytes(w))
            return std::nullopt;
        wanted.append(w.toLatin1());
    }
    const qsizetype mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArrayView body = QByteArrayView(bytes).sliced(mark);
    QByteArray upper(body.size(), Qt::Uninitialized);
    char* to = upper.data();
    for (const char c : body)
        *to++ = c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
    const QByteArrayView upperView(upper);

    QByteArray out = bytes.first(mark);
    lineCount = 0;
    firstKept = false;
    const qsizetype n = body.size();
    qsizetype start = 0;
    auto next = [&](char c, qsizetype from) {
        const qsizetype at = body.indexOf(c, from);
        return at < 0 ? n : at;
    };
    qsizetype cr = next('\r', 0), lf = next('\n', 0);
    while (start < n) {
        if (cr < start)
            cr = next('\r', start);
        if (lf < start)
            lf = next('\n', start);
        const qsizetype end = std::min(cr, lf);
        const QByteArrayView upperLine = upperView.sliced(start, end - start);
        bool keep = true;
        for (const QByteArray& w : std::as_const(wanted))
            if (!upperLine.contains(w)) {
                keep = false;
                break;
            }
        if (lineCount == 0 || keep) {
            out.append(body.sliced(start, end - start));
            out.append('\n');
            if (lineCount == 0)
                firstKept = keep;
        }
        ++lineCount;
        start = end < n && body[end] == '\r' && end + 1 < n && body[end + 1] == '\n' ? end + 2 : end + 1;
    }
    return out;
}

} // namespace

std::optional<PartsListContent> parsePartsList(QStringView text, QStringView filterText)
{
    const QList<QStringView> lines = splitLines(text, FinalBreak::AddsNoLine);
    return fill(lines.isEmpty() ? QStringView() : lines.first(), text, lines, int(lines.size()),
                filterText);
}

std::optional<PartsListContent> readPartsList(const QString& path, QStringView filterText)
{
    QByteArray bytes = readWholeFile(path);
    // With a filter, most lines are dropped: dropping them before decoding is what makes a
    // filtered reload of a large list about as quick as scanning it.
    int lineCount = 0;
    bool firstKept = false;
    const PartsFilter filter(filterText);
    if (const std::optional<QByteArray> kept = keptBytes(bytes, filter.words(), lineCount, firstKept)) {
        const QString text = decodeWithBom(*kept).text;
        QList<QStringView> lines = splitLines(text, FinalBreak::AddsNoLine);
        // A decoder that joined or split lines leaves the count wrong: then decode it all.
        const qsizetype keptCount = kept->count('\n');
        if (lines.size() == keptCount && lineCount > 0) {
            const QStringView firstLine = lines.first();
            if (!firstKept)
                lines.removeFirst();
            return fill(firstLine, text, lines, lineCount, filterText);
        }
    }
    // The bytes go as soon as they are decoded: a large list then never holds both at once.
    const QString text = decodeWithBom(QByteArray(std::move(bytes))).text;
    return parsePartsList(text, filterText);
}

} // namespace ordanex

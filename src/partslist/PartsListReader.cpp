#include "partslist/PartsListReader.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "partslist/FieldSplitter.h"
#include "partslist/PartsFilter.h"
#include "text/CaseBlindSearch.h"
#include "text/CharRules.h"
#include "text/LineBreaks.h"

#include <QFileInfo>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ordanex {

namespace {

// The lines of a text one after another, as splitLines() gives them with a final break that
// adds no line, without a list of them all: a large list's lines are not held twice.
class LineCursor {
public:
    explicit LineCursor(QStringView text) : text_(text), units_(text.utf16(), size_t(text.size())) {}

    bool next(QStringView& line)
    {
        if (start_ >= units_.size())
            return false;
        const size_t end = text::nextBreak(units_, start_, text::LineBreaks::CrLf);
        line = text_.sliced(qsizetype(start_), qsizetype(end - start_));
        start_ = end < units_.size() ? text::afterBreak(units_, end) : end;
        return true;
    }

private:
    QStringView text_;
    std::u16string_view units_;
    size_t start_ = 0;
};

// The lines of a list, as LineCursor gives them.
class ListedLines {
public:
    explicit ListedLines(const QList<QStringView>& lines) : lines_(lines) {}
    bool next(QStringView& line)
    {
        if (i_ >= lines_.size())
            return false;
        line = lines_[i_++];
        return true;
    }

private:
    const QList<QStringView>& lines_;
    qsizetype i_ = 0;
};

// `lines` gives views into `text`: the lines the filter may show; the first line of the file is
// `firstLine`. The file had `lineCount` lines, or, when that is -1, just the lines given.
// `expectedRows`: how many rows to make room for, 0 for none.
template <typename Lines>
std::optional<PartsListContent> fill(QString text, QStringView firstLine, Lines lines, int lineCount,
                                     qsizetype expectedRows, QStringView filterText, const std::atomic_bool& stop)
{
    if (lineCount == 0 || (lineCount < 0 && text.isEmpty()))
        return std::nullopt;

    const QChar delimiter = firstLine.contains(u'\t') ? QChar(u'\t') : QChar(u',');
    const PartsFilter filter(filterText);

    PartsListContent content;
    LineFields fields;
    splitFields(firstLine, delimiter, fields);
    content.colCount = fields.count() + 1;

    QStringList header;
    for (int c = 1; c < content.colCount; ++c)
        header.append(QString::number(c));
    CellStore& cells = content.cells;
    if (expectedRows > 0)
        cells.reserveRows(int(expectedRows) + 1);
    cells.addRow(header);

    cells.setText(std::move(text), delimiter); // the lines stay valid: the characters do not move

    // Each line upper-cased into one buffer, which stays in the cache, rather than a second
    // copy of the whole text.
    std::u16string upper;
    int shown = 0;
    qsizetype seen = 0;
    QStringView line;
    while (lines.next(line)) {
        if ((++seen & 0xFFF) == 0 && stop.load(std::memory_order_relaxed))
            return std::nullopt;
        QStringView upperLine = line;
        if (filter.hasWords()) {
            upper.assign(line.utf16(), size_t(line.size()));
            text::asciiUpperInPlace(upper.data(), upper.data() + upper.size());
            upperLine = QStringView(upper.data(), qsizetype(upper.size()));
        }
        if (!filter.accepts(line, upperLine, delimiter, fields))
            continue;
        ++shown;
        cells.addRow(line, fields);
    }
    cells.setNumberedRows(lineCount < 0 ? int(seen) : lineCount);

    if (shown >= 1) {
        content.rowCount = shown + 1;
    } else {
        content.rowCount = 2;
        for (int c = 1; c < content.colCount; ++c)
            cells.setCell(c, 1, QString());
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

// Gathers, piece by piece of a file, its first line and the lines whose bytes hold every word,
// back to back and each ended by LF, with the file's mark: a filtered load then decodes and
// splits only those. It also counts the file's lines and tells whether the first one was kept.
class KeptLines {
public:
    // Nothing when a word cannot be sought in the bytes.
    static std::optional<KeptLines> forWords(const QStringList& words)
    {
        if (words.isEmpty())
            return std::nullopt;
        KeptLines kept;
        for (const QString& w : words) {
            if (!soughtInBytes(w))
                return std::nullopt;
            kept.wanted_.emplace_back(w.toLatin1().toStdString());
        }
        // The longest word is likely the rarest: its places lead to the lines worth a look.
        std::stable_sort(
            kept.wanted_.begin(), kept.wanted_.end(),
            [](const text::CaseBlindSearch& a, const text::CaseBlindSearch& b) { return a.size() > b.size(); });
        return kept;
    }

    // The next piece of whole lines. False when the encoding does not allow a byte search.
    bool take(QByteArrayView piece)
    {
        std::string_view body(piece.data(), size_t(piece.size()));
        const bool first = !started_;
        if (first) {
            started_ = true;
            if (piece.startsWith("\xFF\xFE") || piece.startsWith("\xFE\xFF"))
                return false;
            const qsizetype mark = piece.startsWith("\xEF\xBB\xBF") ? 3 : 0;
            bytes_.append(piece.first(mark));
            body.remove_prefix(size_t(mark));
        }
        scan(body, first);
        return true;
    }

    const QByteArray& bytes() const { return bytes_; }
    int lineCount() const { return lineCount_; }
    // Lines in bytes(), the first line of the file included.
    qsizetype keptCount() const { return keptCount_; }
    // The first line of the file also holds every word.
    bool firstKept() const { return firstKept_; }

private:
    void scan(std::string_view body, bool first)
    {
        const size_t n = body.size();
        auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
        bool loneCr = false;
        lineCount_ += text::countLines(body, loneCr);
        auto lineEnd = [&](size_t from) {
            if (!loneCr && from < n) {
                // Only LF ends lines here: let the vectorised search find it.
                const void* lf = std::memchr(body.data() + from, '\n', n - from);
                size_t end = lf ? size_t(static_cast<const char*>(lf) - body.data()) : n;
                if (end > from && body[end - 1] == '\r')
                    --end;
                return end;
            }
            while (from < n && !isBreak(body[from]))
                ++from;
            return from;
        };
        auto lineStart = [&](size_t at, size_t floor) {
            while (at > floor && !isBreak(body[at - 1]))
                --at;
            return at;
        };
        auto holdsTheRest = [&](std::string_view line) {
            for (size_t w = 1; w < wanted_.size(); ++w)
                if (wanted_[w].find(line, 0) == std::string_view::npos)
                    return false;
            return true;
        };

        if (first) {
            bytes_.append(body.data(), qsizetype(lineEnd(0)));
            bytes_.append('\n');
            keptCount_ = 1;
        }
        size_t from = 0; // always at or after the start of a line, before its end
        for (;;) {
            const size_t at = wanted_[0].find(body, from);
            if (at == std::string_view::npos)
                break;
            const size_t start = lineStart(at, from);
            const size_t end = lineEnd(at + wanted_[0].size());
            if (holdsTheRest(body.substr(start, end - start))) {
                if (first && start == 0) {
                    firstKept_ = true;
                } else {
                    bytes_.append(body.data() + start, qsizetype(end - start));
                    bytes_.append('\n');
                    ++keptCount_;
                }
            }
            from = end + 1;
        }
    }

    std::vector<text::CaseBlindSearch> wanted_;
    QByteArray bytes_;
    bool started_ = false;
    int lineCount_ = 0;
    qsizetype keptCount_ = 0;
    bool firstKept_ = false;
};

// The whole file decoded piece by piece, so that its bytes and its text are never held at once
// in full; `lineCount` counts its lines on the way. Nothing for UTF-16, whose pieces the line breaks of the byte reader do not cut right,
// or when `stop` was set. A piece ends after a line break, where no encoding of ours is in the
// middle of a character: decoding the pieces gives what decoding the whole gives.
std::optional<QString> decodePieces(const QString& path, const std::atomic_bool& stop, qsizetype pieceSize,
                                    qsizetype& lineCount)
{
    QString text;
    lineCount = 0;
    bool first = true;
    bool utf16 = false;
    TextEncoding encoding = TextEncoding::Legacy;
    readLinePieces(path, pieceSize, [&](QByteArrayView piece) {
        if (first) {
            first = false;
            if (piece.startsWith("\xFF\xFE") || piece.startsWith("\xFE\xFF")) {
                utf16 = true;
                return false;
            }
            if (piece.startsWith("\xEF\xBB\xBF")) {
                encoding = TextEncoding::Utf8;
                piece = piece.sliced(3);
            }
            // Never more characters than bytes: pages of the reserve that stay unused are never
            // touched, and the text is trimmed to its size at the end.
            text.reserve(QFileInfo(path).size());
        }
        bool loneCr = false;
        lineCount += text::countLines(std::string_view(piece.data(), size_t(piece.size())), loneCr);
        text.append(decodeText(piece, encoding));
        return !stop.load(std::memory_order_relaxed);
    });
    if (utf16 || stop)
        return std::nullopt;
    text.squeeze();
    return text;
}

} // namespace

std::optional<PartsListContent> parsePartsList(QStringView text, QStringView filterText)
{
    QString own = text.toString();
    const QList<QStringView> lines = splitLines(own, FinalBreak::AddsNoLine);
    const QStringView first = lines.isEmpty() ? QStringView() : lines.first();
    const std::atomic_bool never{false};
    return fill(std::move(own), first, ListedLines(lines), int(lines.size()), lines.size(), filterText, never);
}

std::optional<PartsListContent> readPartsList(const QString& path, QStringView filterText)
{
    const std::atomic_bool never{false};
    return readPartsList(path, filterText, never);
}

std::optional<PartsListContent> readPartsList(const QString& path, QStringView filterText, const std::atomic_bool& stop,
                                              qsizetype pieceSize)
{
    // With a filter, most lines are dropped: dropping them piece by piece, before decoding, is
    // what makes a filtered reload of a large list about as quick as scanning it.
    const PartsFilter filter(filterText);
    if (std::optional<KeptLines> kept = KeptLines::forWords(filter.words())) {
        bool searchable = true;
        readLinePieces(path, pieceSize, [&](QByteArrayView piece) {
            searchable = kept->take(piece);
            return searchable && !stop;
        });
        if (stop)
            return std::nullopt;
        if (searchable) {
            if (kept->lineCount() == 0)
                return std::nullopt;
            QString text = decodeWithBom(kept->bytes()).text;
            text.squeeze();
            QList<QStringView> lines = splitLines(text, FinalBreak::AddsNoLine);
            // A decoder that joined or split lines leaves the count wrong: then decode it all.
            if (lines.size() == kept->keptCount()) {
                const QStringView firstLine = lines.first();
                if (!kept->firstKept())
                    lines.removeFirst();
                return fill(std::move(text), firstLine, ListedLines(lines), kept->lineCount(), lines.size(), filterText,
                            stop);
            }
        }
    }
    qsizetype counted = 0;
    std::optional<QString> text = decodePieces(path, stop, pieceSize, counted);
    if (stop)
        return std::nullopt;
    if (!text) {
        // The bytes go as soon as they are decoded: a large list then never holds both at once.
        QByteArray bytes = readWholeFile(path);
        text = decodeWithBom(QByteArray(std::move(bytes))).text;
        // The decoder sized its buffer for the worst case; the store keeps the text for good.
        text->squeeze();
        counted = 0;
    }
    if (stop)
        return std::nullopt;
    // The lines are counted as they are read: a decoder that joined or split lines would have
    // made a count of the bytes wrong. The count of the bytes only makes room.
    LineCursor lines(*text);
    QStringView first;
    if (!LineCursor(*text).next(first))
        return std::nullopt;
    const qsizetype expected = filter.hasWords() ? 0 : counted;
    return fill(std::move(*text), first, lines, -1, expected, filterText, stop);
}

} // namespace ordanex

#include "partslist/PartsListReader.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "partslist/FieldSplitter.h"
#include "partslist/PartsFilter.h"
#include "text/CharRules.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ordanex {

namespace {

// `lines` are views into `text`; the first line of the file is `firstLine`, and the file had
// `lineCount` lines, of which `lines` are the ones the filter may show. `preFiltered`: most of
// `lines` are shown.
std::optional<PartsListContent> fill(QString text, QStringView firstLine, const QList<QStringView>& lines,
                                     int lineCount, QStringView filterText, bool preFiltered,
                                     const std::atomic_bool& stop)
{
    if (lineCount == 0)
        return std::nullopt;

    const QChar delimiter = firstLine.contains(u'\t') ? QChar(u'\t') : QChar(u',');
    const PartsFilter filter(filterText);

    PartsListContent content;
    LineFields fields;
    splitFields(firstLine, delimiter, fields);
    content.colCount = fields.count() + 1;
    content.rowCount = lineCount + 1;

    QStringList header;
    for (int c = 1; c < content.colCount; ++c)
        header.append(QString::number(c));
    CellStore& cells = content.cells;
    if (preFiltered || !filter.hasWords())
        cells.reserveRows(int(lines.size()) + 1, lines.size() * fields.count() + header.size());
    cells.addRow(header);
    cells.setNumberedRows(lineCount);

    cells.setText(std::move(text)); // the lines stay valid: the characters do not move

    // Each line upper-cased into one buffer, which stays in the cache, rather than a second
    // copy of the whole text.
    std::u16string upper;
    int shown = 0;
    qsizetype seen = 0;
    for (const QStringView line : lines) {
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

constexpr char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

// An upper-cased ASCII word sought without regard to the case of ASCII letters, by skipping
// as far as the byte under the word's end allows (Horspool, with a zero skip that stops the
// tight loop where the word's last letter lies): the bytes are never copied.
class CaseBlindSearch {
public:
    explicit CaseBlindSearch(std::string word) : word_(std::move(word))
    {
        const size_t m = word_.size();
        skip_.fill(m);
        for (size_t i = 0; i + 1 < m; ++i)
            setSkip(word_[i], m - 1 - i);
        lastShift_ = skip_[static_cast<unsigned char>(word_[m - 1])];
        setSkip(word_[m - 1], 0);
    }

    // The first place at or after `from` in text, or npos.
    size_t find(std::string_view text, size_t from) const
    {
        const size_t m = word_.size();
        const size_t n = text.size();
        const auto* t = reinterpret_cast<const unsigned char*>(text.data());
#if defined(__SSE2__)
        // Sixteen places at a time: where the first and the last letter both fit, try the word.
        // Setting the case bit folds exactly the two cases of a letter together.
        if (m > 1) {
            const auto bit = [](char c) { return char(c >= 'A' && c <= 'Z' ? 0x20 : 0); };
            const char first = word_[0], last = word_[m - 1];
            const __m128i firstBit = _mm_set1_epi8(bit(first)), lastBit = _mm_set1_epi8(bit(last));
            const __m128i firstWanted = _mm_set1_epi8(char(first | bit(first)));
            const __m128i lastWanted = _mm_set1_epi8(char(last | bit(last)));
            for (; from + m - 1 + 16 <= n; from += 16) {
                const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + from)), firstBit);
                const __m128i b =
                    _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + from + m - 1)), lastBit);
                unsigned mask = unsigned(
                    _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firstWanted), _mm_cmpeq_epi8(b, lastWanted))));
                for (; mask; mask &= mask - 1) {
                    const size_t at = from + size_t(__builtin_ctz(mask));
                    if (matchesAt(text, at))
                        return at;
                }
            }
        }
#endif
        size_t end = from + m - 1; // where the word's last letter would lie
        for (;;) {
            size_t s;
            while (end < n && (s = skip_[t[end]]) != 0)
                end += s;
            if (end >= n)
                return std::string_view::npos;
            if (matchesAt(text, end + 1 - m))
                return end + 1 - m;
            end += lastShift_;
        }
    }

    bool matchesAt(std::string_view text, size_t at) const
    {
        for (size_t i = 0; i < word_.size(); ++i)
            if (upperAscii(text[at + i]) != word_[i])
                return false;
        return true;
    }

    size_t size() const
    {
        return word_.size();
    }

private:
    void setSkip(char c, size_t skip)
    {
        skip_[static_cast<unsigned char>(c)] = skip;
        if (c >= 'A' && c <= 'Z')
            skip_[static_cast<unsigned char>(c + ('a' - 'A'))] = skip;
    }

    std::string word_;
    std::array<size_t, 256> skip_;
    size_t lastShift_ = 1;
};

// Lines as the text file reader counts them: CR LF, LF and a lone CR end one; text after the
// last break is one more. Eight bytes at a time. `loneCr`: whether a CR ends a line alone.
int countLines(std::string_view body, bool& loneCr)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 low7 = 0x7F * ones;
    // The top bit of each byte of t that is zero.
    auto zeroBytes = [](quint64 t) { return ~(((t & low7) + low7) | t | low7); };
    // How many top bits a mask of zeroBytes holds: the bytes summed by one multiplication.
    auto count = [](quint64 mask) { return qsizetype(((mask >> 7) * ones) >> 56); };
    const size_t n = body.size();
    qsizetype breaks = 0;
    qsizetype lone = 0;
    bool crAtEnd = false; // the previous word ended with a CR
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, with byte counters summed before they can overflow; a CR is
    // followed by LF when the byte one further on is an LF.
    qsizetype crs = 0, pairs = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    const __m128i lfs = _mm_set1_epi8('\n'), cres = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    auto sum = [&](__m128i counts) {
        const __m128i s = _mm_sad_epu8(counts, zero);
        return qsizetype(_mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
    };
    while (i + 17 <= n) {
        const size_t blocks = std::min<size_t>((n - 1 - i) / 16, 255);
        __m128i lfCount = zero, crCount = zero, pairCount = zero;
        for (size_t k = 0; k < blocks; ++k, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i cr = _mm_cmpeq_epi8(x, cres);
            lfCount = _mm_sub_epi8(lfCount, _mm_cmpeq_epi8(x, lfs));
            crCount = _mm_sub_epi8(crCount, cr);
            pairCount = _mm_sub_epi8(pairCount, _mm_and_si128(cr, _mm_cmpeq_epi8(next, lfs)));
        }
        breaks += sum(lfCount);
        crs += sum(crCount);
        pairs += sum(pairCount);
    }
    lone = crs - pairs;
#endif
    for (; i + 8 <= n; i += 8) {
        quint64 x;
        std::memcpy(&x, body.data() + i, 8);
        const quint64 lf = zeroBytes(x ^ ('\n' * ones));
        const quint64 cr = zeroBytes(x ^ ('\r' * ones));
        breaks += count(lf);
        if (crAtEnd && !(lf & 0x80))
            ++lone;
        crAtEnd = false;
        if (cr) {
            // Bytes are in memory order from the lowest: a CR's follower is one byte higher.
            const quint64 followedByLf = lf >> 8;
            const quint64 last = 0x80ull << 56;
            lone += count(cr & ~followedByLf & ~last);
            crAtEnd = (cr & last) != 0;
        }
    }
    for (; i < n; ++i) {
        if (crAtEnd && body[i] != '\n')
            ++lone;
        crAtEnd = body[i] == '\r';
        breaks += body[i] == '\n';
    }
    if (crAtEnd)
        ++lone;
    loneCr = lone > 0;
    const bool tail = n > 0 && body.back() != '\n' && body.back() != '\r';
    return int(breaks + lone + (tail ? 1 : 0));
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
        std::stable_sort(kept.wanted_.begin(), kept.wanted_.end(),
                         [](const CaseBlindSearch& a, const CaseBlindSearch& b) { return a.size() > b.size(); });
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
        lineCount_ += countLines(body, loneCr);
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

    std::vector<CaseBlindSearch> wanted_;
    QByteArray bytes_;
    bool started_ = false;
    int lineCount_ = 0;
    qsizetype keptCount_ = 0;
    bool firstKept_ = false;
};

} // namespace

std::optional<PartsListContent> parsePartsList(QStringView text, QStringView filterText)
{
    QString own = text.toString();
    const QList<QStringView> lines = splitLines(own, FinalBreak::AddsNoLine);
    const QStringView first = lines.isEmpty() ? QStringView() : lines.first();
    const std::atomic_bool never{false};
    return fill(std::move(own), first, lines, int(lines.size()), filterText, false, never);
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
                return fill(std::move(text), firstLine, lines, kept->lineCount(), filterText, true, stop);
            }
        }
    }
    QByteArray bytes = readWholeFile(path);
    if (stop)
        return std::nullopt;
    // The bytes go as soon as they are decoded: a large list then never holds both at once.
    QString text = decodeWithBom(QByteArray(std::move(bytes))).text;
    // The decoder sized its buffer for the worst case; the store keeps the text for good.
    text.squeeze();
    if (stop)
        return std::nullopt;
    const QList<QStringView> lines = splitLines(text, FinalBreak::AddsNoLine);
    const QStringView first = lines.isEmpty() ? QStringView() : lines.first();
    return fill(std::move(text), first, lines, int(lines.size()), filterText, false, stop);
}

} // namespace ordanex

#include "work/WorkLines.h"

#include "common/TextUtil.h"

#include <QCollator>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <numeric>

namespace ordanex {

namespace {

char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// Whether `wanted` (ASCII letters upper-cased) occurs in `line` once its ASCII letters are
// upper-cased, without making that copy: this runs for every line on every keystroke.
bool containsAsciiUpper(QStringView line, QStringView wanted)
{
    const qsizetype n = wanted.size();
    if (n > line.size())
        return false;
    const char16_t* text = line.utf16();
    const char16_t* want = wanted.utf16();
    const char16_t first = want[0];
    const bool letter = first >= u'A' && first <= u'Z';
    const char16_t folded = letter ? char16_t(first | 0x20) : first;
    const qsizetype last = line.size() - n;
    for (qsizetype i = 0; i <= last; ++i) {
        // For a letter, c | 0x20 is its lower case only for the two cases of that letter.
        if ((letter ? char16_t(text[i] | 0x20) : text[i]) != folded)
            continue;
        qsizetype k = 1;
        while (k < n && upperAscii(text[i + k]) == want[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// Where `want` (n units) first occurs in `text` at or after `from`, or -1. Most places fail on
// the first or the last unit of `want`, so both are compared eight places at a time first.
qsizetype find(const char16_t* text, qsizetype size, qsizetype from, const char16_t* want, qsizetype n)
{
    const char16_t first = want[0];
    const char16_t last = want[n - 1];
    const auto rest = [&](qsizetype at) {
        qsizetype k = 1;
        while (k < n - 1 && text[at + k] == want[k])
            ++k;
        return k >= n - 1;
    };
    qsizetype i = from;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i firsts = _mm_set1_epi16(short(first));
    const __m128i lasts = _mm_set1_epi16(short(last));
    for (; i + n - 1 + 8 <= size; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + n - 1));
        // Two bits per place that passes both.
        auto places = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, firsts), _mm_cmpeq_epi16(b, lasts))));
        while (places != 0) {
            const int bit = std::countr_zero(places);
            if (rest(i + bit / 2))
                return i + bit / 2;
            places &= ~(3u << bit);
        }
    }
#endif
    for (; i + n <= size; ++i)
        if (text[i] == first && text[i + n - 1] == last && rest(i))
            return i;
    return -1;
}

} // namespace

QStringList extractWorkLines(const QStringList& pasteLines, const QString& filter)
{
    const QString wanted = asciiUpper(filter);
    QStringList out;
    for (const QString& line : pasteLines) {
        if (!wanted.isEmpty() && !containsAsciiUpper(line, wanted))
            continue;
        const QStringView kept = trimmedView(line);
        if (!kept.isEmpty())
            out.append(kept.size() == line.size() ? line : kept.toString());
    }
    return out;
}

void WorkLineIndex::update(const QStringList& lines, quint64 revision)
{
    if (built_ && revision == revision_)
        return;
    built_ = true;
    revision_ = revision;
    qsizetype total = 0;
    for (const QString& line : lines)
        total += line.size() + 1;
    folded_.resize(total);
    starts_.resize(lines.size() + 1);
    // A new buffer: the old one may still be shared by the lines of an earlier extraction.
    kept_ = QString(total, Qt::Uninitialized);
    keptStarts_.resize(lines.size() + 1);
    char16_t* to = reinterpret_cast<char16_t*>(folded_.data());
    char16_t* keep = reinterpret_cast<char16_t*>(kept_.data());
    qsizetype at = 0;
    qsizetype keptAt = 0;
    qsizetype nonBlank = 0;
    for (qsizetype y = 0; y < lines.size(); ++y) {
        const QString& line = lines[y];
        starts_[y] = at;
        for (QChar c : line)
            to[at++] = upperAscii(c.unicode());
        to[at++] = u'\n';
        keptStarts_[y] = keptAt;
        const QStringView trimmed = trimmedView(line);
        keptAt = std::copy(trimmed.utf16(), trimmed.utf16() + trimmed.size(), keep + keptAt) - keep;
        keep[keptAt++] = u'\0';
        nonBlank += trimmed.isEmpty() ? 0 : 1;
    }
    starts_.back() = at;
    keptStarts_.back() = keptAt;
    kept_.truncate(keptAt);
    nonBlank_ = QStringList();
    nonBlank_.reserve(nonBlank);
    for (qsizetype y = 0; y < lines.size(); ++y)
        if (QString line = keptLine(y); !line.isEmpty())
            nonBlank_.append(std::move(line));
}

QString WorkLineIndex::keptLine(qsizetype y) const
{
    const qsizetype size = keptStarts_[y + 1] - keptStarts_[y] - 1;
    if (size == 0)
        return QString();
    // A string whose characters lie inside another's allocation, as Qt's own strings do after a
    // removal from the front; the copy takes its reference to the buffer.
    QString::DataPointer view = kept_.data_ptr();
    view.ptr += keptStarts_[y];
    view.size = size;
    return QString(std::move(view));
}

QStringList WorkLineIndex::extract(const QString& filter) const
{
    const QString wanted = asciiUpper(filter);
    if (wanted.isEmpty())
        return nonBlank_;
    // No line holds a line break; the separators of folded_ must not match either.
    if (wanted.contains(u'\n'))
        return {};
    const char16_t* text = reinterpret_cast<const char16_t*>(folded_.utf16());
    const char16_t* want = reinterpret_cast<const char16_t*>(wanted.utf16());
    QStringList out;
    size_t y = 0;
    for (qsizetype i = 0; (i = find(text, folded_.size(), i, want, wanted.size())) >= 0; i = starts_[y + 1]) {
        while (starts_[y + 1] <= i)
            ++y;
        if (QString line = keptLine(qsizetype(y)); !line.isEmpty())
            out.append(std::move(line));
    }
    return out;
}

QStringList sortWorkLines(const QStringList& lines, const QLocale& locale)
{
    // Case is folded before the collator sees a line: some locales' collators (C among them)
    // do not ignore it themselves. Lines the collator holds equal that still differ once
    // folded (full and half width, hiragana and katakana) are ordered by their code units,
    // so that they stay different lines and do not mix.
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Key {
        QString folded;
        QCollatorSortKey collated;
    };
    // One key per line: comparing keys is far cheaper than collating strings again and again.
    std::vector<Key> keys;
    keys.reserve(lines.size());
    for (const QString& line : lines) {
        QString folded = line.toCaseFolded();
        QCollatorSortKey collated = collator.sortKey(folded);
        keys.push_back(Key{std::move(folded), std::move(collated)});
    }
    std::vector<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (const int c = keys[a].collated.compare(keys[b].collated); c != 0)
            return c < 0;
        return keys[a].folded < keys[b].folded;
    });
    QStringList sorted;
    sorted.reserve(lines.size());
    for (qsizetype i : order)
        sorted.append(lines[i]);
    return sorted;
}

bool currentLineCanBePoured(QStringView currentLineBox)
{
    return !isBlank(currentLineBox);
}

} // namespace ordanex

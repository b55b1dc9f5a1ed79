#include "work/WorkLines.h"

#include "common/TextUtil.h"

#include <QCollator>

#include <algorithm>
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
    trimmed_.clear();
    trimmed_.reserve(lines.size());
    nonBlank_.clear();
    char16_t* to = reinterpret_cast<char16_t*>(folded_.data());
    qsizetype at = 0;
    for (qsizetype y = 0; y < lines.size(); ++y) {
        const QString& line = lines[y];
        starts_[y] = at;
        for (QChar c : line)
            to[at++] = upperAscii(c.unicode());
        to[at++] = u'\n';
        const QStringView kept = trimmedView(line);
        trimmed_.append(kept.size() == line.size() ? line : kept.toString());
        if (!kept.isEmpty())
            nonBlank_.append(trimmed_.back());
    }
    starts_.back() = at;
}

QStringList WorkLineIndex::extract(const QString& filter) const
{
    const QString wanted = asciiUpper(filter);
    if (wanted.isEmpty())
        return nonBlank_;
    // No line holds a line break; the separators of folded_ must not match either.
    if (wanted.contains(u'\n'))
        return {};
    // Horspool's search on the low byte of each unit: a shift is never longer than the
    // pattern allows for any character sharing that byte.
    const char16_t* text = reinterpret_cast<const char16_t*>(folded_.utf16());
    const char16_t* want = reinterpret_cast<const char16_t*>(wanted.utf16());
    const qsizetype n = wanted.size();
    const qsizetype size = folded_.size();
    qsizetype shift[256];
    std::fill(std::begin(shift), std::end(shift), n);
    for (qsizetype i = 0; i + 1 < n; ++i)
        shift[want[i] & 0xff] = n - 1 - i;
    QStringList out;
    size_t y = 0;
    qsizetype i = 0;
    while (i + n <= size) {
        const char16_t last = text[i + n - 1];
        if (last != want[n - 1] || !std::equal(want, want + n - 1, text + i)) {
            i += shift[last & 0xff];
            continue;
        }
        while (starts_[y + 1] <= i)
            ++y;
        if (!trimmed_[y].isEmpty())
            out.append(trimmed_[y]);
        i = starts_[y + 1];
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

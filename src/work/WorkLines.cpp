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

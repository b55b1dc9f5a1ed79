#include "work/WorkLines.h"

#include "common/TextUtil.h"
#include "text/CharRules.h"
#include "text/TextSearch.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace ordanex {

namespace {

// Whether `wanted` (ASCII letters upper-cased) occurs in `line` once its ASCII letters are
// upper-cased, without making that copy: this runs for every line on every keystroke.
bool containsAsciiUpper(QStringView line, QStringView wanted)
{
    const qsizetype n = wanted.size();
    if (n > line.size())
        return false;
    const char16_t* units = line.utf16();
    const char16_t* want = wanted.utf16();
    const char16_t first = want[0];
    const bool letter = first >= u'A' && first <= u'Z';
    const char16_t folded = letter ? char16_t(first | 0x20) : first;
    const qsizetype last = line.size() - n;
    for (qsizetype i = 0; i <= last; ++i) {
        // For a letter, c | 0x20 is its lower case only for the two cases of that letter.
        if ((letter ? char16_t(units[i] | 0x20) : units[i]) != folded)
            continue;
        qsizetype k = 1;
        while (k < n && text::asciiUpper(units[i + k]) == want[k])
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
    kept_ = QStringList();
    kept_.reserve(lines.size());
    char16_t* to = reinterpret_cast<char16_t*>(folded_.data());
    qsizetype at = 0;
    qsizetype nonBlank = 0;
    for (qsizetype y = 0; y < lines.size(); ++y) {
        const QString& line = lines[y];
        starts_[y] = at;
        const auto* units = reinterpret_cast<const char16_t*>(line.utf16());
        to = text::asciiUpperCopy(units, units + line.size(), to);
        *to++ = u'\n';
        at += line.size() + 1;
        // Most lines need no trimming: the kept line is the paste area's own string, shared.
        const QStringView trimmed = trimmedView(line);
        kept_.append(trimmed.size() == line.size() ? line : trimmed.toString());
        nonBlank += trimmed.isEmpty() ? 0 : 1;
    }
    starts_.back() = at;
    nonBlank_ = QStringList();
    nonBlank_.reserve(nonBlank);
    for (const QString& line : std::as_const(kept_))
        if (!line.isEmpty())
            nonBlank_.append(line);
}

QStringList WorkLineIndex::extract(const QString& filter) const
{
    const QString wanted = asciiUpper(filter);
    if (wanted.isEmpty())
        return nonBlank_;
    // No line holds a line break; the separators of folded_ must not match either.
    if (wanted.contains(u'\n'))
        return {};
    const std::u16string_view folded(reinterpret_cast<const char16_t*>(folded_.utf16()), size_t(folded_.size()));
    const std::u16string_view want(reinterpret_cast<const char16_t*>(wanted.utf16()), size_t(wanted.size()));
    QStringList out;
    size_t y = 0;
    for (size_t i = 0; (i = text::findUnits(folded, i, want)) != std::u16string_view::npos; i = starts_[y + 1]) {
        while (size_t(starts_[y + 1]) <= i)
            ++y;
        if (const QString& line = kept_[qsizetype(y)]; !line.isEmpty())
            out.append(line);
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

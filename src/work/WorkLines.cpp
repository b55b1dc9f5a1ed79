#include "work/WorkLines.h"

#include "common/TextUtil.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace ordanex {

QStringList extractWorkLines(const QStringList& pasteLines, const QString& filter)
{
    const QString wanted = asciiUpper(filter);
    QStringList out;
    QString upper; // reused, so the filter costs no allocation per line
    for (const QString& line : pasteLines) {
        if (!wanted.isEmpty()) {
            upper.resize(line.size());
            QChar* to = upper.data();
            for (QChar c : line)
                *to++ = (c >= u'a' && c <= u'z') ? QChar(c.unicode() - (u'a' - u'A')) : c;
            if (!upper.contains(wanted))
                continue;
        }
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

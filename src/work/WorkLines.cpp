#include "work/WorkLines.h"

#include "common/TextUtil.h"
#include "text/CaseBlindSearch.h"
#include "text/CharRules.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace ordanex {

void WorkLineIndex::update(const LineStore& lines, quint64 revision)
{
    if (built_ && revision == revision_)
        return;
    built_ = true;
    revision_ = revision;
    lines_ = lines;
}

LineStore WorkLineIndex::extractLines(const QString& filter) const
{
    const QString wanted = asciiUpper(filter);
    const LineStore::Span* spans = lines_.spans().constData();
    const QString* texts = lines_.texts().constData();
    const qsizetype count = lines_.size();
    // Room for every line at once: pages never written cost nothing, and a table grown step by
    // step would leave the blocks it grew out of behind in the heap.
    LineStore out = LineStore::sharingTexts(lines_);
    out.reserve(count);
    auto keep = [&](qsizetype y) {
        const LineStore::Span& s = spans[y];
        const QStringView line = QStringView(texts[s.text]).sliced(s.start, s.length);
        const QStringView trimmed = trimmedView(line);
        if (!trimmed.isEmpty())
            out.appendSpan(LineStore::spanOf(s.start + (trimmed.data() - line.data()), trimmed.size(), s.text));
    };
    if (wanted.isEmpty()) {
        for (qsizetype y = 0; y < count; ++y)
            keep(y);
    } else {
        const std::u16string_view want(reinterpret_cast<const char16_t*>(wanted.constData()), size_t(wanted.size()));
        const qsizetype n = wanted.size();
        // Runs of lines that follow each other in one text are searched as one stretch of it; a
        // find counts only where it lies wholly inside a line.
        for (qsizetype y = 0; y < count;) {
            const LineStore::Span& head = spans[y];
            qsizetype z = y + 1;
            while (z < count && spans[z].text == head.text
                   && spans[z].start >= spans[z - 1].start + spans[z - 1].length)
                ++z;
            const LineStore::Span& tail = spans[z - 1];
            if (z == y + 1 && head.length < n) {
                y = z;
                continue;
            }
            const std::u16string_view run(reinterpret_cast<const char16_t*>(texts[head.text].constData()),
                                          size_t(tail.start + tail.length));
            size_t from = size_t(head.start);
            qsizetype k = y;
            while (k < z) {
                const size_t at = text::findAsciiCaseBlind(run, from, want);
                if (at == std::u16string_view::npos)
                    break;
                const auto p = qsizetype(at);
                while (k < z && spans[k].start + spans[k].length < p + n)
                    ++k;
                if (k == z)
                    break;
                if (p < spans[k].start) {
                    from = size_t(spans[k].start);
                    continue;
                }
                keep(k);
                if (++k < z)
                    from = size_t(spans[k].start);
            }
            y = z;
        }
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

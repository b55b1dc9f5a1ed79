#include "work/WorkLines.h"

#include "common/TextUtil.h"
#include "editor/TextEditor.h"
#include "text/CharRules.h"

#include <QCollator>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <numeric>

namespace ordanex {

QStringList extractWorkLines(const QStringList& pasteLines, const QString& filter)
{
    if (filter.isEmpty())
        return trimmedNonEmptyLines(pasteLines);
    const QString wanted = asciiUpper(filter);
    QStringList matching;
    QString upper; // reused, so the filter costs no allocation per line
    for (const QString& line : pasteLines) {
        upper.resize(line.size());
        auto* to = reinterpret_cast<char16_t*>(upper.data());
        std::copy_n(reinterpret_cast<const char16_t*>(line.utf16()), line.size(), to);
        text::asciiUpperInPlace(to, to + line.size());
        if (upper.contains(wanted))
            matching.append(line);
    }
    return trimmedNonEmptyLines(matching);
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

QString currentWorkLine(const TextEditor& workArea)
{
    return trimmed(workArea.line(workArea.caretY()));
}

void extractIntoWorkArea(const TextEditor& pasteArea, const QString& filter, TextEditor& workArea)
{
    // Extractions follow every keystroke; an undo history of them would keep each text alive.
    workArea.replaceLinesWithoutUndo(extractWorkLines(pasteArea.lines(), filter));
}

void sortWorkArea(TextEditor& workArea)
{
    workArea.setLines(sortWorkLines(workArea.lines()));
}

void takeUpCurrentLine(const TextEditor& workArea, QLineEdit& currentLineBox, QLabel& lineNumber)
{
    currentLineBox.setText(currentWorkLine(workArea));
    lineNumber.setText(QString::number(workArea.caretY()));
}

} // namespace ordanex

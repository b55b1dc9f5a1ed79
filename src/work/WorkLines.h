#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace ordanex {

// The work lines taken from the paste area: with a filter, only lines in which the filter
// occurs once the ASCII letters of both are upper-cased (the line is tested untrimmed);
// every kept line trimmed, blank ones dropped.
QStringList extractWorkLines(const QStringList& pasteLines, const QString& filter);

// The paste area's lines prepared for an extraction on every keystroke: their ASCII letters
// upper-cased in one text, and each line trimmed once, so that a keystroke costs a search
// through the one and handing out shared strings of the other, not a copy of every line. Built
// again when the lines change.
class WorkLineIndex {
public:
    // `revision` tells whether `lines` are still the ones the index was built from.
    void update(const QStringList& lines, quint64 revision);
    // What extractWorkLines gives for the lines of the last update. A line that needs no
    // trimming is the paste area's own string, shared.
    QStringList extract(const QString& filter) const;

private:
    quint64 revision_ = 0;
    bool built_ = false;
    QString folded_;                // every line upper-cased and ended by '\n'
    std::vector<qsizetype> starts_; // where each line starts in folded_, and its end
    QStringList kept_;              // every line trimmed
    QStringList nonBlank_;          // the kept lines that are not empty
};

// Ascending by the locale's comparison with letter case ignored in every locale; lines that
// differ in width or kana type are different lines. Duplicates stay.
QStringList sortWorkLines(const QStringList& lines, const QLocale& locale = QLocale());

// Whether the buttons that write the current-line box may run: its trimmed text is not empty.
bool currentLineCanBePoured(QStringView currentLineBox);

} // namespace ordanex

#pragma once

#include "editor/LineStore.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ordanex {

// The paste area's lines as an extraction on every keystroke reads them: searched where they
// lie, in the paste area's own texts, and handed out as stretches of those texts, so that a
// keystroke over a million lines copies none of them.
class WorkLineIndex {
public:
    // `revision` tells whether `lines` are still the ones of the last update.
    void update(const LineStore& lines, quint64 revision);
    void update(const QStringList& lines, quint64 revision) { update(LineStore::fromStrings(lines), revision); }
    // The work lines of the last update's lines: with a filter, only lines in which the filter
    // occurs once the ASCII letters of both are upper-cased (the line is tested untrimmed);
    // every kept line trimmed, blank ones dropped.
    LineStore extractLines(const QString& filter) const;

private:
    quint64 revision_ = 0;
    bool built_ = false;
    LineStore lines_;
};

// Ascending by the locale's comparison with letter case ignored in every locale; lines that
// differ in width or kana type are different lines. Duplicates stay.
QStringList sortWorkLines(const QStringList& lines, const QLocale& locale = QLocale());

// Whether the buttons that write the current-line box may run: its trimmed text is not empty.
bool currentLineCanBePoured(QStringView currentLineBox);

} // namespace ordanex

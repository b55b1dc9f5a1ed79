#pragma once

#include "common/TextFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace ordanex {

// One line of the target CAD list: the display name before the first TAB, the ProgID after it
// (further TABs included). A line without a TAB is all ProgID.
struct TargetEntry {
    QString name;
    QString progId;
};
TargetEntry splitTargetLine(QStringView line);

// Where a ProgID stands in a list: the line, and the position of the TAB just before it.
struct TargetMatch {
    qsizetype line = -1;
    qsizetype tab = -1;
};

// The line naming `progId`. A line ending in a TAB and exactly `progId` wins, so that an id
// never picks a longer one it is the start of ("Vendor.App" against "Vendor.App.24"); failing
// that, the first line holding a TAB directly followed by `progId` (a case-sensitive substring
// search; an empty id finds the first line with a TAB).
std::optional<TargetMatch> findTarget(const QList<QStringView>& lines, QStringView progId);
// The display name of the line naming `progId` (see findTarget): the text before the TAB in
// front of the id.
std::optional<QString> targetDisplayName(const QList<QStringView>& lines, QStringView progId);

// The dialog's order: alphabetical without regard to case, equal lines in the order they came.
// Kept here rather than left to a list widget, whose own order may differ by platform.
void sortTargetLines(QStringList& lines);
// Where `line` takes its sorted place: after every line equal to it without regard to case.
qsizetype sortedPosition(const QStringList& lines, QStringView line);

struct TargetListFile {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Legacy;
};

// The lines of the list at `path` (a final line break adds none), or nothing when `path` names
// no regular file: a folder, a pipe or a device counts as no list, and is never opened in a way
// that could wait. A file that cannot be read throws ordanex::Error with the platform's reason.
std::optional<TargetListFile> readTargetList(const QString& path);

// The bytes of the list: every line ended by CR LF, in `encoding` with its mark (none for the
// legacy code page). Lines the legacy code page cannot hold unchanged are written as UTF-8
// with its mark instead, which every reader of the list accepts.
QByteArray encodeTargetList(const QStringList& lines, TextEncoding encoding);

// Replaces the file at `path` as a whole or not at all; ordanex::Error with the platform's
// reason when it cannot.
void writeTargetList(const QString& path, const QStringList& lines, TextEncoding encoding);

} // namespace ordanex

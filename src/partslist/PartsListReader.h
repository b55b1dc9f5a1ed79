#pragma once

#include "partslist/CellStore.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <optional>

namespace ordanex {

// What one load puts into the grid. Counts include the fixed row and column.
struct PartsListContent {
    CellStore cells;
    int rowCount = 1;
    int colCount = 1;
};

// The lines of `text` as grid content: delimiter and column count from line 1, the filter's
// lines renumbered 1..k, one empty row when none is shown. Nothing for a text without lines.
std::optional<PartsListContent> parsePartsList(QStringView text, QStringView filterText);

// Reads the file afresh (a mark selects UTF-8 or UTF-16, otherwise the legacy code page).
// Throws ordanex::Error with the platform's reason when it cannot be read.
std::optional<PartsListContent> readPartsList(const QString& path, QStringView filterText);
// As above; gives up with nothing soon after `stop` is set, from another thread, say. The
// file is read in pieces of about `pieceSize` bytes, small enough for the processor's cache.
std::optional<PartsListContent> readPartsList(const QString& path, QStringView filterText, const std::atomic_bool& stop,
                                              qsizetype pieceSize = 256 * 1024);

} // namespace ordanex

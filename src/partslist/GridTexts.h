#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ordanex {

class PartsGrid;

// The chosen cell of cell mode, trimmed. A selection of more than one cell shows
// "対象のセルが不明です．" and gives the empty string, as does a fixed current cell (silently).
QString ChosenCellText(const PartsGrid& grid);

// The current row's cells in pick-up order, untrimmed: column 0 is the row number, a column
// beyond the grid its hidden cell or the empty string. An empty order gives every data column.
// A negative column throws ordanex::IndexError.
QStringList RowTexts(const PartsGrid& grid, QStringView pickUpOrderText);

// The pixel width of the column each of RowTexts came from.
QList<int> RowColumnWidths(const PartsGrid& grid, QStringView pickUpOrderText);

} // namespace ordanex

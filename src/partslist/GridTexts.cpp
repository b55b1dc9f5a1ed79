/*
 * Reads texts and column widths of the grid's current row or cell. RowTexts() and
 * RowColumnWidths() derive their columns from the same call, so their entries pair up by position
 * as long as the order text and the grid's column count stay the same between the two.
 */
#include "partslist/GridTexts.h"

#include "common/Messages.h"
#include "common/TextUtil.h"
#include "partslist/PartsGrid.h"
#include "partslist/PickUpOrder.h"

namespace ordanex {

QString ChosenCellText(const PartsGrid& grid)
{
    // A selected row ends here too, unless it has just one data column.
    if (!grid.Selection().isSingleCell()) {
        messages::showMessage(QStringLiteral("対象のセルが不明です．"));
        return {};
    }
    if (grid.Col() > 0 && grid.Row() > 0)
        return trimmed(grid.Cells(grid.Col(), grid.Row()));
    return {};
}

QStringList RowTexts(const PartsGrid& grid, QStringView pickUpOrderText)
{
    QStringList texts;
    for (const int col : pickUpColumns(pickUpOrderText, grid.ColCount()))
        texts.append(grid.Cells(col, grid.Row())); // a negative column throws
    return texts;
}

QList<int> RowColumnWidths(const PartsGrid& grid, QStringView pickUpOrderText)
{
    QList<int> widths;
    for (const int col : pickUpColumns(pickUpOrderText, grid.ColCount()))
        widths.append(grid.ColWidths(col));
    return widths;
}

} // namespace ordanex

/*
 * Decides, without touching a widget, where the current cell lands, what gets selected and what a
 * key does; the caller carries the decision out. Column and row counts include the fixed ones, so
 * the last data cell is (colCount - 1, rowCount - 1).
 */
#include "partslist/GridRules.h"

namespace ordanex {

GridCell heldCell(GridCell cell, bool rowSelect)
{
    if (rowSelect)
        cell.col = 1;
    return cell;
}

GridRect selectionFor(GridCell current, bool rowSelect, int colCount)
{
    return rowSelect ? rowRect(current.row, colCount) : cellRect(current);
}

GridCell enterTarget(GridCell current, int colCount, int rowCount)
{
    // With 4 columns and 3 rows, (3, 1) goes to (1, 2), while (3, 2) has nowhere left to go and
    // stays.
    if (current.col < colCount - 1)
        return {current.col + 1, current.row};
    if (current.row < rowCount - 1)
        return {1, current.row + 1};
    return current;
}

GridKeyAction gridKeyAction(int key, Qt::KeyboardModifiers modifiers, bool singleCellSelected)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Escape)
        return GridKeyAction::Swallow;
    if (enter)
        return ctrl ? GridKeyAction::Swallow : GridKeyAction::MoveByEnter;
    if (key == Qt::Key_Delete)
        return singleCellSelected ? GridKeyAction::PassOn : GridKeyAction::ClearSelection;
    // Only Control is tested here and below, so Ctrl+Shift+C copies as well.
    if (ctrl && key == Qt::Key_C)
        return GridKeyAction::Copy;
    if (ctrl && key == Qt::Key_X)
        return GridKeyAction::Cut;
    if (ctrl && key == Qt::Key_V)
        return GridKeyAction::Paste;
    return GridKeyAction::PassOn;
}

} // namespace ordanex

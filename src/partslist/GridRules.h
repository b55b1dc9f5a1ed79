#pragma once

#include <Qt>

namespace ordanex {

// A cell position in grid numbers: column 0 and row 0 are the fixed number cells.
struct GridCell {
    int col = 1;
    int row = 1;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// The selection rectangle, inclusive on all sides.
struct GridRect {
    int Left = 1;
    int Top = 1;
    int Right = 1;
    int Bottom = 1;

    bool isSingleCell() const { return Left == Right && Top == Bottom; }
    bool contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
    friend bool operator==(const GridRect&, const GridRect&) = default;
};

inline GridRect cellRect(GridCell cell)
{
    return {cell.col, cell.row, cell.col, cell.row};
}
// The data cells of one row.
inline GridRect rowRect(int row, int colCount)
{
    return {1, row, colCount - 1, row};
}

// Where the current cell goes after it moved to `cell`: row-select mode holds column 1 and
// selects the row's data cells, cell mode selects the cell alone.
GridCell heldCell(GridCell cell, bool rowSelect);
GridRect selectionFor(GridCell current, bool rowSelect, int colCount);

// Enter moves right, then to column 1 of the next row; it stays put at the very last cell.
GridCell enterTarget(GridCell current, int colCount, int rowCount);

enum class GridKeyAction {
    PassOn,  // the grid handles it: cursor keys, typing into a cell
    Swallow, // consumed, nothing happens
    MoveByEnter,
    ClearSelection,
    Copy,
    Cut,
    Paste,
};

// The grid's own key rules, in their order: Esc, Ctrl+Enter, Enter, Delete on more than one
// cell, Ctrl+C, Ctrl+X, Ctrl+V.
GridKeyAction gridKeyAction(int key, Qt::KeyboardModifiers modifiers, bool singleCellSelected);

} // namespace ordanex

/*
 * Puts the cell store behind Qt's table interface. Reads come straight from the store, while edits
 * write the store first and then go through announce(), which turns grid numbers into the model's
 * signals. The store may hold cells beyond the shown size, so rowCount_ and colCount_ alone decide
 * what the views see. Replacing the content resets the model instead of announcing cells.
 */
#include "partslist/PartsListModel.h"

#include <algorithm>
#include <utility>

namespace ordanex {

PartsListModel::PartsListModel(QObject* parent) : QAbstractTableModel(parent)
{}

int PartsListModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, as a table model requires. The count starts at 2 and
    // replaceContent() keeps it at 1 or more, so this is never negative.
    return parent.isValid() ? 0 : rowCount_ - 1;
}

int PartsListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount_ - 1;
}

QVariant PartsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return cells_.dataCell(index.column() + 1, index.row() + 1).toString();
}

bool PartsListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // setCells() also sends the change signal that Qt expects before true is returned.
    setCells(index.column() + 1, index.row() + 1, value.toString());
    return true;
}

QVariant PartsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    return orientation == Qt::Horizontal ? cells_.cell(section + 1, 0) : cells_.cell(0, section + 1);
}

Qt::ItemFlags PartsListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void PartsListModel::setCells(int col, int row, const QString& text)
{
    cells_.setCell(col, row, text);
    announce(col, row, col, row);
}

void PartsListModel::clearCells(const GridRect& rect)
{
    for (int r = rect.Top; r <= rect.Bottom; ++r)
        for (int c = rect.Left; c <= rect.Right; ++c)
            cells_.setCell(c, r, QString());
    announce(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

void PartsListModel::writeRows(int left, int top, const QList<QStringList>& rows)
{
    int right = left;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList& fields = rows[i];
        for (int j = 0; j < fields.size(); ++j)
            cells_.setCell(left + j, top + i, fields[j]);
        // Rows may differ in length, so the widest one sets the edge: from left 3, rows of 2 and 4
        // fields give 6. An empty row leaves it unchanged.
        right = std::max(right, left + int(fields.size()) - 1);
    }
    if (!rows.isEmpty())
        announce(left, top, right, top + int(rows.size()) - 1);
}

CellStore PartsListModel::replaceContent(PartsListContent&& content)
{
    // Store and counts change together inside the reset, so no view pairs old counts with new
    // cells.
    beginResetModel();
    CellStore previous = std::exchange(cells_, std::move(content.cells));
    rowCount_ = std::max(1, content.rowCount);
    colCount_ = std::max(1, content.colCount);
    endResetModel();
    return previous;
}

// Tells the views about written cells that they show; hidden ones need no repaint.
void PartsListModel::announce(int left, int top, int right, int bottom)
{
    if (top == 0 && left <= colCount_ - 1 && right >= 1)
        emit headerDataChanged(Qt::Horizontal, std::max(left, 1) - 1, std::min(right, colCount_ - 1) - 1);
    if (left == 0 && top <= rowCount_ - 1 && bottom >= 1)
        emit headerDataChanged(Qt::Vertical, std::max(top, 1) - 1, std::min(bottom, rowCount_ - 1) - 1);
    // Clipped to the shown data cells: columns 0 to 5 with colCount_ 4 become 1 to 3, model
    // columns 0 to 2. A wholly hidden block leaves l > r or t > b.
    const int l = std::max(left, 1), t = std::max(top, 1);
    const int r = std::min(right, colCount_ - 1), b = std::min(bottom, rowCount_ - 1);
    if (l <= r && t <= b)
        emit dataChanged(index(t - 1, l - 1), index(b - 1, r - 1), {Qt::DisplayRole, Qt::EditRole});
}

} // namespace ordanex

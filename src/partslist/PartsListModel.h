#pragma once

#include "partslist/CellStore.h"
#include "partslist/GridRules.h"
#include "partslist/PartsListReader.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace ordanex {

// The grid's cells as a table model. Model row i and column j are grid row i+1 and column
// j+1; grid row 0 (column numbers) and column 0 (row numbers) are the header data.
class PartsListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PartsListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Grid numbers, the fixed row and column counted.
    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    // Any cell, shown or not; throws ordanex::IndexError for a negative number.
    QString Cells(int col, int row) const { return cells_.cell(col, row); }
    void setCells(int col, int row, const QString& text);

    void clearCells(const GridRect& rect);
    // Row i of `rows` goes to grid row top+i, its fields to columns left, left+1, ...
    void writeRows(int left, int top, const QList<QStringList>& rows);

    // Everything of the previous content goes, hidden cells included: it is handed back, for
    // the caller to drop where it costs the window nothing.
    CellStore replaceContent(PartsListContent&& content);
    const CellStore& cells() const { return cells_; }

private:
    void announce(int left, int top, int right, int bottom);

    CellStore cells_;
    int rowCount_ = 2;
    int colCount_ = 2;
};

} // namespace ordanex

#pragma once

#include "partslist/FieldList.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

namespace ordanex {

// The grid's texts by column and row, fixed row 0 and column 0 included. Sparse and unbounded:
// a row keeps every field written to it, shown or not. Column 0 of rows 1..numberedRows reads
// the row's number without storing it. Anything never written reads as the empty string.
class CellStore {
public:
    // Throws ordanex::IndexError for a negative column or row.
    QString cell(int col, int row) const;
    // As cell(), for a data column (col >= 1); valid until the row is next written.
    QStringView dataCell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    // The fields become columns 1, 2, ... of the row, replacing whatever it held.
    void setRow(int row, FieldList&& fields);
    void setNumberedRows(int count) { m_numberedRows = count; }
    int numberedRows() const { return m_numberedRows; }
    void reserveRows(int rows) { m_rows.reserve(rows); }
    // One past the last row that holds data columns.
    int storedRows() const { return int(m_rows.size()); }

private:
    std::vector<FieldList> m_rows;
    int m_numberedRows = 0;
    QHash<int, QString> m_numberColumnEdits;
};

// The text of a column or row number that cannot name a cell.
QString indexErrorText(int index);

} // namespace ordanex

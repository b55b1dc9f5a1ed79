#pragma once

#include "partslist/FieldList.h"
#include "partslist/FieldSplitter.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

namespace ordanex {

// The grid's texts by column and row, fixed row 0 and column 0 included. Sparse and unbounded:
// a row keeps every field written to it, shown or not. Column 0 of rows 1..numberedRows reads
// the row's number without storing it. Anything never written reads as the empty string.
//
// A loaded list keeps its decoded text once; a cell is a place in it (eight bytes), not a
// string of its own. A row that is written afterwards gets its own copy of its fields.
class CellStore {
public:
    // Throws ordanex::IndexError for a negative column or row.
    QString cell(int col, int row) const;
    // As cell(), for a data column (col >= 1); valid until the row is next written.
    QStringView dataCell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    // Loading: rows are added one after another from row 0. The text that added lines are
    // pieces of; it must not change once a line of it was added.
    void setText(QString text);
    const QString& text() const { return text_; }
    // The fields of `line`, a piece of text(), become columns 1, 2, ... of the next row.
    void addRow(QStringView line, const LineFields& fields);
    // The fields become columns 1, 2, ... of the next row.
    void addRow(const QStringList& fields);
    void reserveRows(int rows, qsizetype fields);

    void setNumberedRows(int count) { numberedRows_ = count; }
    int numberedRows() const { return numberedRows_; }
    bool numberCellEdited(int row) const { return numberColumnEdits_.contains(row); }
    // One past the last row that holds data columns.
    int storedRows() const { return storedRows_; }

private:
    // Where a cell's text lies: in text_, or in extra_ when the top bit of `start` is set.
    struct Span {
        quint32 start;
        quint32 size;
    };
    static constexpr quint32 InExtra = 0x80000000u;

    Span extraSpan(QStringView text);
    void checkSize(qsizetype end) const;

    QString text_;
    QString extra_; // unescaped quoted fields and the column numbers
    std::vector<Span> spans_;
    std::vector<quint32> rowEnds_; // row r's cells are spans_[rowEnds[r-1] .. rowEnds[r])
    QHash<int, FieldList> writtenRows_;
    int storedRows_ = 0;
    int numberedRows_ = 0;
    QHash<int, QString> numberColumnEdits_;
};

// The text of a column or row number that cannot name a cell.
QString indexErrorText(int index);

} // namespace ordanex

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
// A loaded list keeps its decoded text once; a row is the place of its line in it (eight bytes),
// split again when its cells are read. A row that is written afterwards, or that holds a field
// with doubled quotes, gets its own copy of its fields. Reading is not safe from two threads.
class CellStore {
public:
    // Throws ordanex::IndexError for a negative column or row.
    QString cell(int col, int row) const;
    // As cell(), for a data column (col >= 1); valid until the row is next written. Reading
    // the cells of one row after another splits each line once.
    QStringView dataCell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    // Loading: rows are added one after another from row 0. The text that added lines are
    // pieces of; it must not change once a line of it was added. Its lines are split at
    // `delimiter`.
    void setText(QString text, QChar delimiter);
    const QString& text() const { return text_; }
    // The fields of `line`, a piece of text(), split at the delimiter, become columns 1, 2, ...
    // of the next row.
    void addRow(QStringView line, const LineFields& fields);
    // The fields become columns 1, 2, ... of the next row.
    void addRow(const QStringList& fields);
    void reserveRows(int rows);

    void setNumberedRows(int count) { numberedRows_ = count; }
    int numberedRows() const { return numberedRows_; }
    bool numberCellEdited(int row) const { return numberColumnEdits_.contains(row); }
    // One past the last row that holds data columns.
    int storedRows() const { return storedRows_; }

private:
    // Where a row's line lies in text_; `start` is Copied when the row's fields are in copies_.
    struct Line {
        quint32 start;
        quint32 size;
    };
    static constexpr quint32 Copied = 0xFFFFFFFFu;

    void checkSize(qsizetype end) const;
    void copyRow(int row, FieldList&& fields);

    QString text_;
    QChar delimiter_ = u',';
    std::vector<Line> lines_;
    QHash<int, FieldList> copies_;
    // The fields of the line read last: a repaint reads a row's cells one after another.
    mutable int splitRow_ = -1;
    mutable LineFields split_;
    int storedRows_ = 0;
    int numberedRows_ = 0;
    QHash<int, QString> numberColumnEdits_;
};

// The text of a column or row number that cannot name a cell.
QString indexErrorText(int index);

} // namespace ordanex

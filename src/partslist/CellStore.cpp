/*
 * Holds a table of text cells, keeping most rows as places within one shared text and the others
 * as copied fields. Rows given as lines of the text are split into fields only when read; writing
 * to such a row, or adding one with unescaped fields, moves it into the copies. Column 0 is kept
 * apart: it shows row numbers unless a cell was overwritten. The text has to be set before its
 * lines are added, since their places are counted from its start.
 */
#include "partslist/CellStore.h"

#include "common/Error.h"

#include <stdexcept>

namespace ordanex {

QString indexErrorText(int index)
{
    return QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index);
}

namespace {

// Only negative indices are errors; those beyond the stored data read as empty.
void checkIndex(int col, int row)
{
    if (col < 0)
        throw IndexError(indexErrorText(col));
    if (row < 0)
        throw IndexError(indexErrorText(row));
}

} // namespace

QString CellStore::cell(int col, int row) const
{
    checkIndex(col, row);
    if (col > 0)
        return dataCell(col, row).toString();
    // An edit wins even when its text is empty, so a number can be blanked out.
    if (const auto it = numberColumnEdits_.constFind(row); it != numberColumnEdits_.cend())
        return *it;
    return row >= 1 && row <= numberedRows_ ? QString::number(row) : QString();
}

QStringView CellStore::dataCell(int col, int row) const
{
    if (col < 1 || row < 0 || row >= storedRows_)
        return {};
    if (size_t(row) < lines_.size() && lines_[size_t(row)].start != Copied) {
        const Line l = lines_[size_t(row)];
        const QStringView line = QStringView(text_).sliced(l.start, l.size);
        // The last split is remembered, so reading a row cell by cell splits its line once.
        if (splitRow_ != row) {
            splitFields(line, delimiter_, split_);
            splitRow_ = row;
        }
        // A line with unescaped fields is copied when added: every field is a piece of it.
        return col <= split_.count() ? split_.at(line, col - 1) : QStringView();
    }
    const auto it = copies_.constFind(row);
    return it == copies_.cend() ? QStringView() : it->at(col - 1);
}

void CellStore::setCell(int col, int row, const QString& text)
{
    checkIndex(col, row);
    if (col == 0) {
        numberColumnEdits_.insert(row, text);
        return;
    }
    auto it = copies_.find(row);
    if (it == copies_.end()) {
        if (row >= storedRows_ && text.isEmpty())
            return; // reads as empty already
        FieldList fields;
        if (size_t(row) < lines_.size()) { // a line of the text: rows with copies are in copies_
            const Line l = lines_[size_t(row)];
            const QStringView line = QStringView(text_).sliced(l.start, l.size);
            // Uses its own spans, leaving the remembered split of another row intact.
            LineFields spans;
            splitFields(line, delimiter_, spans);
            for (int i = 0; i < spans.count(); ++i)
                fields.append(spans.at(line, i));
        }
        copyRow(row, std::move(fields));
        it = copies_.find(row);
    }
    it->set(col - 1, text);
}

void CellStore::copyRow(int row, FieldList&& fields)
{
    copies_.insert(row, std::move(fields));
    // The mark sends dataCell() to the copies from now on, and the remembered split must go
    // because it describes the old line.
    if (size_t(row) < lines_.size())
        lines_[size_t(row)].start = Copied;
    if (splitRow_ == row)
        splitRow_ = -1;
    // Writing row 9 of an empty store makes 10 stored rows; those between are in neither container
    // and read as empty.
    storedRows_ = std::max(storedRows_, row + 1);
}

void CellStore::setText(QString text, QChar delimiter)
{
    checkSize(text.size());
    text_ = std::move(text);
    delimiter_ = delimiter;
    splitRow_ = -1;
}

void CellStore::checkSize(qsizetype end) const
{
    // Places are 32 bits, one value kept as a mark: a list of four thousand million characters
    // is too large.
    if (end >= qsizetype(Copied))
        throw std::length_error("parts list too large");
}

void CellStore::addRow(QStringView line, const LineFields& fields)
{
    const int row = int(lines_.size());
    bool copied = false;
    for (const LineFields::Span& f : fields.spans)
        copied = copied || f.inUnquoted;
    // One unescaped field turns the whole row into a copy, because a place in the text cannot
    // describe it.
    if (copied) {
        FieldList own;
        for (int i = 0; i < fields.count(); ++i)
            own.append(fields.at(line, i));
        // The entry must exist before copyRow(), and it keeps later lines at their own row index.
        lines_.push_back({Copied, 0});
        copyRow(row, std::move(own));
        return;
    }
    // The line has to be a view into text_ itself, as its place is a pointer difference: 15
    // characters from offset 120 are stored as {120, 15}.
    lines_.push_back({quint32(line.data() - text_.constData()), quint32(line.size())});
    storedRows_ = std::max(storedRows_, row + 1);
}

void CellStore::addRow(const QStringList& fields)
{
    const int row = int(lines_.size());
    FieldList own;
    for (const QString& f : fields)
        own.append(f);
    lines_.push_back({Copied, 0});
    copyRow(row, std::move(own));
}

void CellStore::reserveRows(int rows)
{
    lines_.reserve(size_t(rows));
}

} // namespace ordanex

#include "partslist/CellStore.h"

#include "common/Error.h"

namespace ordanex {

QString indexErrorText(int index)
{
    return QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index);
}

namespace {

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
    if (const auto it = m_numberColumnEdits.constFind(row); it != m_numberColumnEdits.cend())
        return *it;
    return row >= 1 && row <= m_numberedRows ? QString::number(row) : QString();
}

QStringView CellStore::dataCell(int col, int row) const
{
    if (col < 1 || row < 0 || row >= storedRows())
        return {};
    return m_rows[size_t(row)].at(col - 1);
}

void CellStore::setCell(int col, int row, const QString& text)
{
    checkIndex(col, row);
    if (col == 0) {
        m_numberColumnEdits.insert(row, text);
        return;
    }
    if (row >= storedRows()) {
        if (text.isEmpty())
            return;   // reads as empty already
        m_rows.resize(size_t(row) + 1);
    }
    m_rows[size_t(row)].set(col - 1, text);
}

void CellStore::setRow(int row, FieldList&& fields)
{
    checkIndex(0, row);
    if (row == storedRows()) {
        m_rows.push_back(std::move(fields));
        return;
    }
    if (row > storedRows())
        m_rows.resize(size_t(row) + 1);
    m_rows[size_t(row)] = std::move(fields);
}

} // namespace ordanex

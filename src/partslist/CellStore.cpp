#include "partslist/CellStore.h"

#include "common/Error.h"

#include <stdexcept>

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
    if (col < 1 || row < 0 || row >= m_storedRows)
        return {};
    if (!m_writtenRows.isEmpty()) {
        if (const auto it = m_writtenRows.constFind(row); it != m_writtenRows.cend())
            return it->at(col - 1);
    }
    if (size_t(row) >= m_rowEnds.size())
        return {};
    const size_t i = (row == 0 ? 0 : m_rowEnds[size_t(row) - 1]) + size_t(col) - 1;
    if (i >= m_rowEnds[size_t(row)])
        return {};
    const Span s = m_spans[i];
    if (s.start & kInExtra)
        return QStringView(m_extra).sliced(s.start & ~kInExtra, s.size);
    return QStringView(m_text).sliced(s.start, s.size);
}

void CellStore::setCell(int col, int row, const QString& text)
{
    checkIndex(col, row);
    if (col == 0) {
        m_numberColumnEdits.insert(row, text);
        return;
    }
    auto it = m_writtenRows.find(row);
    if (it == m_writtenRows.end()) {
        if (row >= m_storedRows && text.isEmpty())
            return;   // reads as empty already
        FieldList fields;
        if (size_t(row) < m_rowEnds.size()) {
            const quint32 first = row == 0 ? 0 : m_rowEnds[size_t(row) - 1];
            for (quint32 i = first; i < m_rowEnds[size_t(row)]; ++i)
                fields.append(dataCell(int(i - first) + 1, row));
        }
        it = m_writtenRows.insert(row, std::move(fields));
        m_storedRows = std::max(m_storedRows, row + 1);
    }
    it->set(col - 1, text);
}

void CellStore::setText(QString text)
{
    checkSize(text.size());
    m_text = std::move(text);
}

void CellStore::checkSize(qsizetype end) const
{
    // Places are 31 bits: a list of more than two thousand million characters is too large.
    if (end >= qsizetype(kInExtra))
        throw std::length_error("parts list too large");
}

CellStore::Span CellStore::extraSpan(QStringView text)
{
    const qsizetype start = m_extra.size();
    checkSize(start + text.size());
    m_extra.append(text);
    return {quint32(start) | kInExtra, quint32(text.size())};
}

void CellStore::addRow(QStringView line, const LineFields& fields)
{
    const qsizetype offset = line.data() - m_text.constData();
    for (int i = 0; i < fields.count(); ++i) {
        const LineFields::Span& f = fields.spans[i];
        m_spans.push_back(f.inUnquoted ? extraSpan(fields.at(line, i))
                                       : Span{quint32(offset + f.start), quint32(f.size)});
    }
    m_rowEnds.push_back(quint32(m_spans.size()));
    m_storedRows = std::max(m_storedRows, int(m_rowEnds.size()));
}

void CellStore::addRow(const QStringList& fields)
{
    for (const QString& f : fields)
        m_spans.push_back(extraSpan(f));
    m_rowEnds.push_back(quint32(m_spans.size()));
    m_storedRows = std::max(m_storedRows, int(m_rowEnds.size()));
}

void CellStore::reserveRows(int rows, qsizetype fields)
{
    m_rowEnds.reserve(size_t(rows));
    m_spans.reserve(size_t(fields));
}

} // namespace ordanex

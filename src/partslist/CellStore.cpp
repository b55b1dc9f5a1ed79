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
    if (const auto it = numberColumnEdits_.constFind(row); it != numberColumnEdits_.cend())
        return *it;
    return row >= 1 && row <= numberedRows_ ? QString::number(row) : QString();
}

QStringView CellStore::dataCell(int col, int row) const
{
    if (col < 1 || row < 0 || row >= storedRows_)
        return {};
    if (!writtenRows_.isEmpty()) {
        if (const auto it = writtenRows_.constFind(row); it != writtenRows_.cend())
            return it->at(col - 1);
    }
    if (size_t(row) >= rowEnds_.size())
        return {};
    const size_t i = (row == 0 ? 0 : rowEnds_[size_t(row) - 1]) + size_t(col) - 1;
    if (i >= rowEnds_[size_t(row)])
        return {};
    const Span s = spans_[i];
    if (s.start & InExtra)
        return QStringView(extra_).sliced(s.start & ~InExtra, s.size);
    return QStringView(text_).sliced(s.start, s.size);
}

void CellStore::setCell(int col, int row, const QString& text)
{
    checkIndex(col, row);
    if (col == 0) {
        numberColumnEdits_.insert(row, text);
        return;
    }
    auto it = writtenRows_.find(row);
    if (it == writtenRows_.end()) {
        if (row >= storedRows_ && text.isEmpty())
            return; // reads as empty already
        FieldList fields;
        if (size_t(row) < rowEnds_.size()) {
            const quint32 first = row == 0 ? 0 : rowEnds_[size_t(row) - 1];
            for (quint32 i = first; i < rowEnds_[size_t(row)]; ++i)
                fields.append(dataCell(int(i - first) + 1, row));
        }
        it = writtenRows_.insert(row, std::move(fields));
        storedRows_ = std::max(storedRows_, row + 1);
    }
    it->set(col - 1, text);
}

void CellStore::setText(QString text)
{
    checkSize(text.size());
    text_ = std::move(text);
}

void CellStore::checkSize(qsizetype end) const
{
    // Places are 31 bits: a list of more than two thousand million characters is too large.
    if (end >= qsizetype(InExtra))
        throw std::length_error("parts list too large");
}

CellStore::Span CellStore::extraSpan(QStringView text)
{
    const qsizetype start = extra_.size();
    checkSize(start + text.size());
    extra_.append(text);
    return {quint32(start) | InExtra, quint32(text.size())};
}

void CellStore::addRow(QStringView line, const LineFields& fields)
{
    const qsizetype offset = line.data() - text_.constData();
    for (int i = 0; i < fields.count(); ++i) {
        const LineFields::Span& f = fields.spans[i];
        spans_.push_back(f.inUnquoted ? extraSpan(fields.at(line, i))
                                      : Span{quint32(offset + f.start), quint32(f.size)});
    }
    rowEnds_.push_back(quint32(spans_.size()));
    storedRows_ = std::max(storedRows_, int(rowEnds_.size()));
}

void CellStore::addRow(const QStringList& fields)
{
    for (const QString& f : fields)
        spans_.push_back(extraSpan(f));
    rowEnds_.push_back(quint32(spans_.size()));
    storedRows_ = std::max(storedRows_, int(rowEnds_.size()));
}

void CellStore::reserveRows(int rows, qsizetype fields)
{
    rowEnds_.reserve(size_t(rows));
    spans_.reserve(size_t(fields));
}

} // namespace ordanex

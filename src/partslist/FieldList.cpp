#include "partslist/FieldList.h"

#include <algorithm>

namespace ordanex {

QStringView FieldList::at(int i) const
{
    if (i < 0 || i >= count())
        return {};
    const int s = start(i);
    return QStringView(m_text).sliced(s, m_ends[i] - s);
}

void FieldList::clear()
{
    m_text.clear();
    m_ends.clear();
}

void FieldList::append(QStringView field)
{
    m_text.append(field);
    endField();
}

void FieldList::set(int i, QStringView value)
{
    while (count() <= i)
        endField();
    const int s = start(i);
    const int oldLength = m_ends[i] - s;
    // The value may be a view into this list: take a copy before the text moves.
    m_text.replace(s, oldLength, value.toString());
    const int delta = int(value.size()) - oldLength;
    if (delta != 0)
        for (int j = i; j < count(); ++j)
            m_ends[j] += delta;
}

int FieldList::fieldAt(qsizetype pos) const
{
    const auto it = std::upper_bound(m_ends.cbegin(), m_ends.cend(), int(pos));
    return it == m_ends.cend() ? -1 : int(it - m_ends.cbegin());
}

QStringList FieldList::toStringList() const
{
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i)
        out.append(at(i).toString());
    return out;
}

} // namespace ordanex

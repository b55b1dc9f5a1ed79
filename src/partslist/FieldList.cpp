/*
 * Keeps fields as one string plus the end position of each, so a field starts where the one before
 * it ends. Appending only adds at the end; set() rewrites in the middle and must shift the later
 * ends to match.
 */
#include "partslist/FieldList.h"

#include <algorithm>

namespace ordanex {

QStringView FieldList::at(int i) const
{
    if (i < 0 || i >= count())
        return {};
    const int s = start(i);
    return QStringView(text_).sliced(s, ends_[i] - s);
}

void FieldList::clear()
{
    text_.clear();
    ends_.clear();
}

void FieldList::append(QStringView field)
{
    text_.append(field);
    endField();
}

void FieldList::set(int i, QStringView value)
{
    // Closing a field without adding text makes it empty: on a list of 2, set(4, ...) first adds
    // fields 2, 3 and 4.
    while (count() <= i)
        endField();
    const int s = start(i);
    const int oldLength = ends_[i] - s;
    // The value may be a view into this list: take a copy before the text moves.
    text_.replace(s, oldLength, value.toString());
    // Fields "ab" and "c" have ends 2 and 3; setting field 0 to "x" gives delta -1 and ends 1 and
    // 2.
    const int delta = int(value.size()) - oldLength;
    if (delta != 0)
        for (int j = i; j < count(); ++j)
            ends_[j] += delta;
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

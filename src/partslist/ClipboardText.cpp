/*
 * Converts between grid cells and tab-separated clipboard text. copiedText() ends its last row
 * too, and pastedRows() depends on that: it returns a row only once it has found the row's end.
 */
#include "partslist/ClipboardText.h"

namespace ordanex {

QString copiedText(const CellStore& cells, const GridRect& rect)
{
    QString out;
    for (int r = rect.Top; r <= rect.Bottom; ++r) {
        for (int c = rect.Left; c <= rect.Right; ++c) {
            if (c > rect.Left)
                out += u'\t';
            out += cells.cell(c, r);
        }
        out += u"\r\n";
    }
    return out;
}

QList<QStringList> pastedRows(QStringView clipboardText, ClipboardLineEnds lineEnds)
{
    QList<QStringList> rows;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = -1;
        qsizetype next = -1;
        if (lineEnds == ClipboardLineEnds::CrLf) {
            end = clipboardText.indexOf(u"\r\n", start);
            next = end + 2;
        } else {
            const qsizetype lf = clipboardText.indexOf(u'\n', start);
            // In "a\r\nb\n" the first LF is at 2 and the CR before it moves end to 1; the second,
            // at 4, has no CR and is the end itself. lf > start also keeps a failed search (-1)
            // from being used as an index.
            end = lf > start && clipboardText[lf - 1] == u'\r' ? lf - 1 : lf;
            next = lf + 1;
        }
        if (end < 0)
            break;
        QStringList fields;
        for (const QStringView f : clipboardText.sliced(start, end - start).split(u'\t'))
            fields.append(f.toString());
        rows.append(fields);
        start = next;
    }
    return rows;
}

} // namespace ordanex

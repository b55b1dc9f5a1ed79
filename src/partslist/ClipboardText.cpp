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

QList<QStringList> pastedRows(QStringView clipboardText)
{
    QList<QStringList> rows;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = clipboardText.indexOf(u"\r\n", start);
        if (end < 0)
            break;
        QStringList fields;
        for (const QStringView f : clipboardText.sliced(start, end - start).split(u'\t'))
            fields.append(f.toString());
        rows.append(fields);
        start = end + 2;
    }
    return rows;
}

} // namespace ordanex

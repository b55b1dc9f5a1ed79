#include "partslist/FieldSplitter.h"

namespace ordanex {

namespace {

// Reads the quoted field that opens at `i` and returns the position after its closing quote.
qsizetype readQuoted(QStringView line, qsizetype i, FieldList& out)
{
    const qsizetype n = line.size();
    ++i;
    while (i < n) {
        const qsizetype q = line.indexOf(u'"', i);
        if (q < 0)
            break;
        out.appendToField(line.sliced(i, q - i));
        if (q + 1 < n && line[q + 1] == u'"') {
            out.appendToField(QChar(u'"'));
            i = q + 2;
            continue;
        }
        out.endField();
        return q + 1;
    }
    if (i < n)
        out.appendToField(line.sliced(i));
    out.endField();
    return n;
}

} // namespace

void splitFields(QStringView line, QChar delimiter, FieldList& out)
{
    out.clear();
    const qsizetype n = line.size();
    out.reserveText(n);   // the fields never hold more than the line
    qsizetype i = 0;
    while (i < n) {
        if (line[i] == u'"') {
            i = readQuoted(line, i, out);
            if (i < n && line[i] != delimiter)
                continue;   // text after the closing quote starts a field of its own
        } else {
            const qsizetype d = line.indexOf(delimiter, i);
            const qsizetype e = d < 0 ? n : d;
            out.append(line.sliced(i, e - i));
            i = e;
        }
        if (i == n)
            break;
        ++i;   // the delimiter
        if (i == n)
            out.endField();   // a delimiter at the very end adds an empty last field
    }
}

QStringList splitFields(QStringView line, QChar delimiter)
{
    FieldList fields;
    splitFields(line, delimiter, fields);
    return fields.toStringList();
}

} // namespace ordanex

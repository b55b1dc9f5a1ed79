#include "partslist/FieldSplitter.h"

namespace ordanex {

namespace {

// Reads the quoted field that opens at `i` and returns the position after its closing quote.
qsizetype readQuoted(QStringView line, qsizetype i, LineFields& out)
{
    const qsizetype n = line.size();
    ++i;
    qsizetype q = line.indexOf(u'"', i);
    if (q < 0 || q + 1 >= n || line[q + 1] != u'"') {
        // No doubled quote: the value is a piece of the line.
        const qsizetype end = q < 0 ? n : q;
        out.spans.append({i, end - i, false});
        return q < 0 ? n : q + 1;
    }
    const qsizetype start = out.unquoted.size();
    while (q >= 0) {
        out.unquoted.append(line.sliced(i, q - i));
        if (q + 1 < n && line[q + 1] == u'"') {
            out.unquoted.append(u'"');
            i = q + 2;
            q = line.indexOf(u'"', i);
            continue;
        }
        out.spans.append({start, out.unquoted.size() - start, true});
        return q + 1;
    }
    out.unquoted.append(line.sliced(i));
    out.spans.append({start, out.unquoted.size() - start, true});
    return n;
}

} // namespace

void splitFields(QStringView line, QChar delimiter, LineFields& out)
{
    out.spans.clear();
    out.unquoted.clear();
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (line[i] == u'"') {
            i = readQuoted(line, i, out);
            if (i < n && line[i] != delimiter)
                continue; // text after the closing quote starts a field of its own
        } else {
            // Fields are short: a plain loop beats the set-up of a vectorised search.
            qsizetype e = i;
            while (e < n && line[e] != delimiter)
                ++e;
            out.spans.append({i, e - i, false});
            i = e;
        }
        if (i == n)
            break;
        ++i; // the delimiter
        if (i == n)
            out.spans.append({n, 0, false}); // a delimiter at the very end adds an empty last field
    }
}

void splitFields(QStringView line, QChar delimiter, FieldList& out)
{
    LineFields spans;
    splitFields(line, delimiter, spans);
    out.clear();
    out.reserveText(line.size()); // the fields never hold more than the line
    for (int i = 0; i < spans.count(); ++i)
        out.append(spans.at(line, i));
}

QStringList splitFields(QStringView line, QChar delimiter)
{
    FieldList fields;
    splitFields(line, delimiter, fields);
    return fields.toStringList();
}

} // namespace ordanex

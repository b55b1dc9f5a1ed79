#pragma once

#include "partslist/FieldList.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

namespace ordanex {

// The fields of one line as places rather than copies: most fields are a piece of the line
// itself; a quoted field with doubled quotes inside is unescaped into `unquoted`.
struct LineFields {
    struct Span {
        qsizetype start;
        qsizetype size;
        bool inUnquoted;
    };
    QVarLengthArray<Span, 16> spans;
    QString unquoted;

    int count() const { return int(spans.size()); }
    QStringView at(QStringView line, int i) const
    {
        const Span& s = spans[i];
        return (s.inUnquoted ? QStringView(unquoted) : line).sliced(s.start, s.size);
    }
};

// Strict delimiting: blanks belong to the field. A field that starts with a double quote runs to
// the next single double quote ("" stands for one, delimiters inside are text, no closing quote
// runs to the end); what follows a closing quote up to the next delimiter is a field of its own.
// An empty line has no fields; a delimiter at the end adds an empty last field.
// `out` is cleared first; reusing one across lines avoids an allocation per line.
void splitFields(QStringView line, QChar delimiter, LineFields& out);
void splitFields(QStringView line, QChar delimiter, FieldList& out);
QStringList splitFields(QStringView line, QChar delimiter);

} // namespace ordanex

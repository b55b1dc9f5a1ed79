#pragma once

#include <QStringList>
#include <QStringView>
#include <vector>

namespace ordanex {

struct BaseOffset {
    double x = 0;
    double y = 0;
};

// "x,y": the numbers before and after the first comma, each 0 when malformed. Without a comma,
// or with one in first place, no offset at all.
BaseOffset baseOffset(QStringView text);

// The entries of an increments text: cut at every comma, or at every single space when there
// is no comma, after trimming; an entry opening with a double quote runs to its closing quote.
QStringList incrementEntries(QStringView text);

// One number per entry, 0 for an empty or malformed one.
std::vector<double> xIncrements(QStringView text);

} // namespace ordanex

#pragma once

#include <QLocale>
#include <QStringView>
#include <optional>

namespace ordanex {

enum class IntegerSyntax {
    DecimalOr0x,         // settings values: decimal, or hexadecimal after 0x
    DecimalOrDollarOr0x, // typed column numbers: also hexadecimal after $
};

// An optional sign, then the digits of the syntax; nothing else, no blanks. 32-bit range.
std::optional<int> parseInteger(QStringView text, IntegerSyntax syntax);

// A decimal number in the user's number format, blanks before and after allowed;
// `fallback` for an empty or malformed text. Group separators, hexadecimal and anything that is
// not finite ("nan", "inf", an overflowing exponent) are malformed: a height or point read from
// an edit box must be one the drawing can hold.
double parseNumberOr(QStringView text, double fallback);
double parseNumberOr(QStringView text, double fallback, const QLocale& numberFormat);

} // namespace ordanex

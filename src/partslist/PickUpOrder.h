#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>

namespace ordanex {

// The tokens of a pick-up order. With a comma the text is cut at every comma, each piece
// trimmed of blanks (an empty piece is an empty token) and cut further at runs of blanks
// inside; without one it is cut at runs of blanks only.
QStringList pickUpTokens(QStringView pickUpOrderText);

// The column of each token: an integer with optional sign, decimal, $hex or 0xhex; anything
// else, the empty token too, is column 1. An empty order gives columns 1..colCount-1.
// Negative columns are returned as they are: reading them is what fails.
QList<int> pickUpColumns(QStringView pickUpOrderText, int colCount);

} // namespace ordanex

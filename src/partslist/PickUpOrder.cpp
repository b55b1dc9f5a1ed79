/*
 * Turns the text of a pick-up order into tokens and the tokens into column numbers. pickUpColumns
 * calls pickUpTokens, which cuts at commas first if the text has one, and both ways end in
 * appendBlankSeparated. Only the comma way yields empty tokens, and they keep their place in the
 * result.
 */
#include "partslist/PickUpOrder.h"

#include "common/Numbers.h"
#include "common/TextUtil.h"

namespace ordanex {

namespace {

// Deliberately narrower than text::isBlank: inside the pick-up order a NUL is part of a token.
bool isBlankChar(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

QStringView trimBlanks(QStringView s)
{
    while (!s.isEmpty() && isBlankChar(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlankChar(s.back()))
        s.chop(1);
    return s;
}

// Appends the pieces of `s` between runs of blanks; a text of blanks only adds nothing.
void appendBlankSeparated(QStringView s, QStringList& out)
{
    qsizetype i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlankChar(s[i]))
            ++i;
        const qsizetype begin = i;
        while (i < s.size() && !isBlankChar(s[i]))
            ++i;
        // After trailing blanks, begin stands at the end of `s`; without this check an empty token
        // would be added.
        if (i > begin)
            out.append(s.sliced(begin, i - begin).toString());
    }
}

} // namespace

QStringList pickUpTokens(QStringView pickUpOrderText)
{
    const QStringView p = trimmedView(pickUpOrderText);
    QStringList tokens;
    if (p.isEmpty())
        return tokens;
    if (!pickUpOrderText.contains(u',')) {
        appendBlankSeparated(p, tokens);
        return tokens;
    }
    for (const QStringView raw : p.split(u',')) {
        const QStringView piece = trimBlanks(raw);
        // "3,,5 6" gives the tokens 3, empty, 5 and 6, hence the columns 3, 1, 5 and 6.
        if (piece.isEmpty())
            tokens.append(QString());
        else
            appendBlankSeparated(piece, tokens);
    }
    return tokens;
}

QList<int> pickUpColumns(QStringView pickUpOrderText, int colCount)
{
    QList<int> columns;
    const QStringList tokens = pickUpTokens(pickUpOrderText);
    // No order means every column but the fixed column 0: a colCount of 4 gives 1, 2, 3, and a
    // colCount of 1 gives nothing.
    if (tokens.isEmpty()) {
        for (int c = 1; c < colCount; ++c)
            columns.append(c);
        return columns;
    }
    for (const QString& t : tokens)
        columns.append(parseInteger(t, IntegerSyntax::DecimalOrDollarOr0x).value_or(1));
    return columns;
}

} // namespace ordanex

/*
 * Turns typed or stored text into numbers by strict rules: an integer that does not fit the syntax
 * gives no value, a decimal number the caller's fallback. Neither reader throws.
 */
#include "common/Numbers.h"

#include "common/TextUtil.h"

#include <cmath>
#include <limits>

namespace ordanex {

std::optional<int> parseInteger(QStringView text, IntegerSyntax syntax)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (syntax == IntegerSyntax::DecimalOrDollarOr0x && i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A lone sign, "$" or "0x" has used up the text by now and is refused, as is an empty text.
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    // One more on the negative side, so that -2147483648 is accepted and 2147483648 is not.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // The range check after every digit keeps `value` below 2^32, so the next multiplication
        // cannot overflow 64 bits.
        value = value * base + digit;
        // Hexadecimal may name the bit pattern of a negative number, as 0xFFFFFFFF does.
        if (value > (base == 16 ? qint64(std::numeric_limits<quint32>::max()) : limit))
            return std::nullopt;
    }
    // 0xFFFFFFFF is 4294967295 here; less 2^32 it becomes -1.
    if (base == 16 && value > std::numeric_limits<int>::max())
        value -= qint64(1) << 32;
    return int(negative ? -value : value);
}

double parseNumberOr(QStringView text, double fallback)
{
    return parseNumberOr(text, fallback, QLocale::system());
}

double parseNumberOr(QStringView text, double fallback, const QLocale& numberFormat)
{
    const QStringView t = trimmedView(text);
    if (t.isEmpty())
        return fallback;
    QLocale format = numberFormat;
    format.setNumberOptions(format.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = format.toDouble(t, &ok);
    // QLocale accepts "inf" and "nan" as valid numbers, hence the second test.
    return ok && std::isfinite(v) ? v : fallback;
}

} // namespace ordanex

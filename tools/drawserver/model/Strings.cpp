/*
 * Passes the model's failures, encodings and letter case on to the shared libraries, and spells
 * numbers in hex.
 */
#include "model/Strings.h"

#include "cad/AutomationError.h"
#include "cad/Utf.h"
#include "text/CharRules.h"

namespace drawserver {

void fail(const std::string& text)
{
    throw ordanex::cad::AutomationError(text);
}

std::string utf8(std::u16string_view s)
{
    return ordanex::cad::toUtf8(s);
}

std::u16string utf16(std::string_view s)
{
    return ordanex::cad::fromUtf8(s);
}

std::u16string upper(std::u16string_view s)
{
    return ordanex::text::asciiUpper(s);
}

std::u16string hex(std::uint64_t value)
{
    std::u16string out;
    // Runs once even for 0, which gives "0"; 26 gives "A", then "1A".
    do {
        out.insert(out.begin(), u"0123456789ABCDEF"[value % 16]);
        value /= 16;
    } while (value);
    return out;
}

} // namespace drawserver

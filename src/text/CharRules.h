#pragma once

#include <string>
#include <string_view>
#include <vector>

// Character rules shared by the CAD core, the operations, the editors and the drawing server.
// Standard C++ only, so that every target, Windows builds included, can use them.
namespace ordanex::text {

// A blank is any code of 32 or less; the ideographic space U+3000 is text.
constexpr bool isBlank(char16_t c)
{
    return c <= 32;
}

// Removes blanks from both ends.
std::u16string_view trimmed(std::u16string_view s);
bool isBlank(std::u16string_view s);

// Only a-z become A-Z; full-width letters and everything else stay.
constexpr char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}
// Returns whether anything changed.
bool asciiUpperInPlace(char16_t* begin, char16_t* end);
std::u16string asciiUpper(std::u16string_view s);
bool equalsAsciiCaseInsensitive(std::u16string_view a, std::u16string_view b);

// The lines with their blanks trimmed, empty ones dropped.
std::vector<std::u16string_view> trimmedNonEmptyLines(const std::vector<std::u16string_view>& lines);

} // namespace ordanex::text

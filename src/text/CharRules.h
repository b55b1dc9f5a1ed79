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
constexpr char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}
// Returns whether anything changed.
bool asciiUpperInPlace(char16_t* begin, char16_t* end);
std::u16string asciiUpper(std::u16string_view s);
bool equalsAsciiCaseInsensitive(std::u16string_view a, std::u16string_view b);

// Whether `name` matches `pattern`, in which * stands for any run and ? for one character;
// `same` compares two other characters (so that each caller chooses its regard to case).
template <typename Same>
bool wildcardMatch(std::u16string_view pattern, std::u16string_view name, Same same)
{
    // Iterative matcher with backtracking to the last star: linear in practice, no recursion.
    constexpr size_t NoStar = std::u16string_view::npos;
    size_t p = 0, n = 0, starP = NoStar, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != NoStar) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// The lines with their blanks trimmed, empty ones dropped.
std::vector<std::u16string_view> trimmedNonEmptyLines(const std::vector<std::u16string_view>& lines);

} // namespace ordanex::text

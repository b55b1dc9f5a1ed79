/*
 * Trims blanks and folds ASCII case over UTF-16 text by applying the header's per-character rules;
 * trimming returns views into the caller's characters, while upper-casing a view returns a copy.
 */
#include "text/CharRules.h"

#include <algorithm>

namespace ordanex::text {

std::u16string_view trimmed(std::u16string_view s)
{
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    // For an all-blank string `begin` has already reached `end`, so this loop does not run and the
    // result is empty.
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

bool isBlank(std::u16string_view s)
{
    return trimmed(s).empty();
}

bool asciiUpperInPlace(char16_t* begin, char16_t* end)
{
    bool changed = false;
    for (char16_t* p = begin; p != end; ++p) {
        const char16_t u = asciiUpper(*p);
        // Must precede the store, after which *p would equal u.
        changed |= u != *p;
        *p = u;
    }
    return changed;
}

std::u16string asciiUpper(std::u16string_view s)
{
    std::u16string r(s);
    asciiUpperInPlace(r.data(), r.data() + r.size());
    return r;
}

bool equalsAsciiCaseInsensitive(std::u16string_view a, std::u16string_view b)
{
    // Sizes are tested first because std::equal reads a.size() units from b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return asciiUpper(x) == asciiUpper(y);
           });
}

std::vector<std::u16string_view> trimmedNonEmptyLines(const std::vector<std::u16string_view>& lines)
{
    std::vector<std::u16string_view> kept;
    kept.reserve(lines.size());
    // The kept views point into the text behind `lines`, which must outlive them.
    for (const std::u16string_view line : lines)
        if (const std::u16string_view t = trimmed(line); !t.empty())
            kept.push_back(t);
    return kept;
}

} // namespace ordanex::text

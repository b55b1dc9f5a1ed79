#include "model/TextMetric.h"

#include <algorithm>
#include <array>
#include <utility>

namespace drawserver {

namespace {

// Wide (W) and full-width (F) blocks, sorted; a fixed table keeps the metric the same everywhere.
constexpr std::array<std::pair<char32_t, char32_t>, 15> WideRanges{{
    {0x1100, 0x115F},   // Hangul Jamo initials
    {0x2E80, 0x303E},   // CJK radicals, punctuation, ideographic space
    {0x3041, 0x33FF},   // kana, CJK symbols
    {0x3400, 0x4DBF},   // CJK extension A
    {0x4E00, 0x9FFF},   // CJK unified ideographs
    {0xA000, 0xA4CF},   // Yi
    {0xAC00, 0xD7A3},   // Hangul syllables
    {0xF900, 0xFAFF},   // CJK compatibility ideographs
    {0xFE30, 0xFE4F},   // CJK compatibility forms
    {0xFF00, 0xFF60},   // full-width forms
    {0xFFE0, 0xFFE6},   // full-width signs
    {0x1F300, 0x1F64F}, // pictographs, emoticons
    {0x1F900, 0x1F9FF}, // supplemental pictographs
    {0x20000, 0x2FFFD}, // CJK extensions B and later
    {0x30000, 0x3FFFD}, // CJK extension G and later
}};

} // namespace

bool isWideCharacter(char32_t c)
{
    const auto it = std::upper_bound(WideRanges.begin(), WideRanges.end(), c,
                                     [](char32_t v, const auto& r) { return v < r.first; });
    if (it == WideRanges.begin())
        return false;
    const auto& range = *std::prev(it);
    return c >= range.first && c <= range.second;
}

double textLength(std::u16string_view text, double height, double widthFactor)
{
    double ems = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        ems += isWideCharacter(c) ? 1.0 : 0.6;
    }
    return ems * height * widthFactor;
}

} // namespace drawserver

#pragma once

#include <string_view>

namespace drawserver {

// East Asian wide and full-width characters take a full em, every other character 0.6 em.
bool isWideCharacter(char32_t c);

// The advance of a line of text: height × width factor per wide character, 0.6 of that for
// every other character (counted by code point).
double textLength(std::u16string_view text, double height, double widthFactor);

} // namespace drawserver

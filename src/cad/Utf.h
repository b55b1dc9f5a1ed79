/*
 * Converts strings between UTF-16, as automation values hold them, and UTF-8.
 */
#pragma once

#include <string>
#include <string_view>

namespace ordanex::cad {

std::string toUtf8(std::u16string_view s);
std::u16string fromUtf8(std::string_view s);

} // namespace ordanex::cad

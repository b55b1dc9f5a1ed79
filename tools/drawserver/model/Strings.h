#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text helpers of the drawing model: standard C++ only.
namespace drawserver {

using Handles = std::vector<std::u16string>;

// Failures of the model are ordanex::cad::AutomationError with a UTF-8 text.
[[noreturn]] void fail(const std::string& text);

std::string utf8(std::u16string_view s);
std::u16string utf16(std::string_view s);
// Only a-z are upper-cased: names of variables, blocks and members are ASCII.
std::u16string upper(std::u16string_view s);
// Upper-case hex without leading zeros.
std::u16string hex(std::uint64_t value);

} // namespace drawserver

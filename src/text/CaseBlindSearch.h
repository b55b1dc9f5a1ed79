#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Searches without regard to the case of ASCII letters that run over whole texts on every
// keystroke or load, vectorised where the processor allows. Standard C++ only.
namespace ordanex::text {

// An upper-cased ASCII word sought in bytes without regard to the case of ASCII letters; the
// bytes are never copied.
class CaseBlindSearch {
public:
    // `word`: not empty, its letters upper case.
    explicit CaseBlindSearch(std::string word);

    // The first place at or after `from` in `text`, or npos.
    size_t find(std::string_view text, size_t from) const;
    bool matchesAt(std::string_view text, size_t at) const;
    size_t size() const { return word_.size(); }

private:
    void setSkip(char c, size_t skip);

    std::string word_;
    std::array<size_t, 256> skip_;
    size_t lastShift_ = 1;
};

// Where `want` first occurs in `text` at or after `from`, or npos; ASCII letters are compared
// without regard to case and `want` has its letters upper case.
size_t findAsciiCaseBlind(std::u16string_view text, size_t from, std::u16string_view want);

} // namespace ordanex::text

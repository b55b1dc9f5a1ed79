#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The searches and counts that run over whole texts on every keystroke or load, vectorised
// where the processor allows (one guard, in TextSearch.cpp). Standard C++ only.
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

// Lines as the text file reader counts them: CR LF, LF and a lone CR end one; text after the
// last break is one more. `loneCr`: whether a CR ends a line alone.
int countLines(std::string_view bytes, bool& loneCr);

// Where `want` first occurs in `text` at or after `from`, or npos; an exact comparison of
// code units.
size_t findUnits(std::u16string_view text, size_t from, std::u16string_view want);

// The same with ASCII letters compared without regard to case; `want` has its letters upper
// case.
size_t findAsciiCaseBlind(std::u16string_view text, size_t from, std::u16string_view want);

// Copies [begin, end) to `out` with only a-z turned into A-Z; returns the end of the copy.
char16_t* asciiUpperCopy(const char16_t* begin, const char16_t* end, char16_t* out);

} // namespace ordanex::text

#pragma once

#include <cstddef>
#include <string_view>

// The one rule for where a line ends. CR LF, a lone CR and LF always end one (a CR LF pair is
// one break); which other characters do depends on what the text is. Standard C++ only.
namespace ordanex::text {

enum class LineBreaks {
    // A parts list, a target CAD list: CR LF, LF, CR.
    CrLf,
    // The paste area (a file, typed or pasted text): CR LF, LF, CR and U+2028.
    CrLfAndU2028,
};

// Where the next break lies in [from, text.size()), or text.size().
size_t nextBreak(std::u16string_view text, size_t from, LineBreaks breaks);

// Where the line after the break at `at` starts.
inline size_t afterBreak(std::u16string_view text, size_t at)
{
    return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? at + 2 : at + 1;
}

// Whether `text` holds a break.
inline bool hasBreak(std::u16string_view text, LineBreaks breaks)
{
    return nextBreak(text, 0, breaks) < text.size();
}

// Lines of bytes in an encoding that keeps ASCII as it is, broken as CrLf breaks them; text
// after the last break is one more line. `loneCr`: whether a CR ends a line alone.
int countLines(std::string_view bytes, bool& loneCr);

} // namespace ordanex::text

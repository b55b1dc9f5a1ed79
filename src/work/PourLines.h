#pragma once

#include "cad/CadInterface.h"

#include <string>
#include <string_view>

namespace ordanex::work {

// The work area as pouring sees and moves it. Lines and the caret count from 1.
class PourArea {
public:
    virtual ~PourArea() = default;

    virtual int lineCount() const = 0;
    // Line y as the work area holds it, untrimmed; empty when there is none.
    virtual std::u16string line(int y) const = 0;
    virtual int caretY() const = 0;
    virtual void setCaretY(int y) = 0;
    virtual void setCurrentLineBox(const std::u16string& text) = 0;
    virtual void setLineNumber(int y) = 0;
    // Frame mode: new texts in picked frames instead of picked texts. Read whenever asked.
    virtual bool frameMode() const = 0;
};

std::u16string textModePrompt(std::u16string_view text);
std::u16string frameModePrompt(std::u16string_view text);

enum class PickOutcome {
    Written,   // a single-line text or an attribute took the text
    OtherKind, // something else was picked and left alone
    NoEntity,  // the pick returned nothing
};

// The operator picks a single-line text or block attribute; it takes `text` as one undo step.
PickOutcome pourIntoPickedText(const cad::CadDocument& document, const std::u16string& text);

// Pours `text` (trimmed, not empty) once, then moves the current line down by one when there is
// a next line: its untrimmed text goes into the current-line box. A failing pick ends it without
// the move; in frame mode nothing selected and failures inside the frame still move on.
void pourOneLine(const cad::CadDocument& document, PourArea& area, const std::u16string& text);

// Pours the work lines from the first, each into its own pick, until the last line, a blank
// line, a pick that returns nothing, nothing selected, or a failure in frame mode. The caret,
// the box and the line number are left on the line it stopped at. A failing text-mode pick
// ends it with that error.
void pourAllLines(const cad::CadDocument& document, PourArea& area);

} // namespace ordanex::work

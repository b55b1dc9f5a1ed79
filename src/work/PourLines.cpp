/*
 * Pours work lines into the drawing, one at a time or all in a row. In text mode a line overwrites
 * the content of a picked text or attribute; in frame mode it becomes a new text in place of the
 * picked outlines. PourArea supplies the lines and the mode and is moved along as they are used.
 */
#include "work/PourLines.h"

#include "text/CharRules.h"
#include "textcreate/TextFrame.h"

#include <exception>

namespace ordanex::work {

namespace {

constexpr std::u16string_view PolylinePattern = u"*POLYLINE";
// Wider than the pattern above: it takes LINE and polylines, but also other types ending in LINE,
// such as SPLINE.
constexpr std::u16string_view LinePattern = u"*LINE";

// The names are compared whole, so an MTEXT (AcDbMText) does not qualify.
bool isWritableText(const cad::CadEntity& entity)
{
    const std::u16string name = entity.EntityName();
    return name == u"AcDbAttribute" || name == u"AcDbText";
}

} // namespace

std::u16string textModePrompt(std::u16string_view text)
{
    return u"属性、または TEXT を選択 \"" + std::u16string(text) + u"\" < 終了 > : ";
}

std::u16string frameModePrompt(std::u16string_view text)
{
    return u"作成文字=" + std::u16string(text);
}

PickOutcome pourIntoPickedText(const cad::CadDocument& document, const std::u16string& text)
{
    const cad::EntityPick pick = document.Utility().GetSubEntity(textModePrompt(text));
    if (!pick.entity)
        return PickOutcome::NoEntity;
    if (!isWritableText(pick.entity))
        return PickOutcome::OtherKind;
    // Opened only once the pick has proved writable, so a wrong pick leaves no empty undo step.
    document.StartUndoMark();
    pick.entity.TextString(text);
    document.EndUndoMark();
    return PickOutcome::Written;
}

void pourOneLine(const cad::CadDocument& document, PourArea& area, const std::u16string& text)
{
    if (!area.frameMode()) {
        // The outcome is not looked at: a pick that hit nothing or something else also moves on to
        // the next line.
        pourIntoPickedText(document, text);
    } else {
        const cad::CadSelectionSet selection = document.ActiveSelectionSet();
        selection.Clear();
        try {
            textcreate::CreateFrameText(document, selection, cad::EntityFilter(std::u16string(PolylinePattern)),
                                        frameModePrompt(text), text, false);
        } catch (const std::exception&) {
            // The line counts as poured: the operator goes on with the next one.
        }
    }

    // With three lines and the caret on 2 everything moves to 3; on 3 it stays put.
    const int y = area.caretY();
    if (y < area.lineCount()) {
        area.setCaretY(y + 1);
        area.setCurrentLineBox(area.line(y + 1));
        area.setLineNumber(y + 1);
    }
}

void pourAllLines(const cad::CadDocument& document, PourArea& area)
{
    // Prepared once: a selection set taken only when the loop starts in frame mode.
    cad::CadSelectionSet selection;
    const cad::EntityFilter filter{std::u16string(LinePattern)};
    if (area.frameMode()) {
        selection = document.ActiveSelectionSet();
        selection.Clear();
    }

    const int n = area.lineCount();
    for (int y = 1; y <= n; ++y) {
        area.setCaretY(y);
        const std::u16string line(ordanex::text::trimmed(area.line(y)));
        area.setCurrentLineBox(line);
        if (line.empty())
            return;
        area.setLineNumber(y);

        if (!area.frameMode()) {
            // Only an empty pick stops the run. After OtherKind the loop goes on, and that line is
            // left unwritten.
            if (pourIntoPickedText(document, line) == PickOutcome::NoEntity)
                return;
        } else {
            try {
                if (!textcreate::CreateFrameText(document, selection, filter, frameModePrompt(line), line, false))
                    return;
            } catch (const std::exception&) {
                return;
            }
        }
    }
}

} // namespace ordanex::work

#pragma once

#include "cad/CadInterface.h"

#include <optional>
#include <span>
#include <string>

namespace ordanex::textcreate {

// The rectangle that picked lines or polylines enclose; only x and y count.
struct TextFrame {
    cad::Point min;
    cad::Point max;
};

// Where a text goes in a frame: along the longer side from its left or bottom edge, centred
// across the shorter side, as high as the shorter side.
struct FramePlacement {
    bool horizontal = true;
    cad::Point alignmentPoint; // middle left
    double rotation = 0;       // radians
    double height = 0;
};

constexpr std::int32_t FrameTextAlignment = 9; // middle left
constexpr double VerticalRotation = 1.5707963267948966;
constexpr double SmallestWidthFactor = 0.5;

// Widens `frame` in x and y by a further entity's box; z stays as the first entity gave it.
void includeBox(TextFrame& frame, const cad::CadEntity::Box& box);
// The union of the boxes in x and y; the first box gives z. At least one box.
TextFrame frameOfBoxes(std::span<const cad::CadEntity::Box> boxes);

// (a + b) rounded to 0.0001, ties to even, then halved.
double frameMidpoint(double a, double b);

// A square frame is vertical; a frame whose sides do not compare (NaN) is horizontal.
FramePlacement placeInFrame(const TextFrame& frame);

// The width factor that fits a text of `length` into `space`, in hundredths truncated toward
// zero and not below SmallestWidthFactor; none when the text fits as it is.
std::optional<double> fitWidthFactor(double space, double length);

// Adds `text` to model space, placed and fitted into `frame`; returns the new text.
cad::CadEntity PlaceTextInFrame(const cad::CadDocument& document, const std::u16string& text, const TextFrame& frame);

// Shows `prompt`, lets the operator select entities matching `filter` into `selection` (taken
// and cleared by the caller), fits `text` into their frame and erases them; the selection set is
// cleared again for a further call. False when nothing was selected: nothing else is sent then.
// With `undoGroup` the text and the erasing are one undo step, closed also when a call fails.
// A failing call ends it with that error; what was done before it stays in the drawing.
bool CreateFrameText(const cad::CadDocument& document, const cad::CadSelectionSet& selection,
                     const cad::EntityFilter& filter, const std::u16string& prompt, const std::u16string& text,
                     bool undoGroup);

} // namespace ordanex::textcreate

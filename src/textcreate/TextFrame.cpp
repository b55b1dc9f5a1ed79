/*
 * Fits a text into the rectangle around entities the operator selects, then erases those entities.
 * CreateFrameText drives the sequence: the bounding boxes are united into a frame, the frame's
 * proportions decide direction, height and alignment point, and the new text is measured and
 * narrowed if it is too long.
 */
#include "textcreate/TextFrame.h"

#include "cad/AutomationError.h"

#include <cmath>
#include <exception>

namespace ordanex::textcreate {

namespace {

void widen(double& lo, double& hi, double v)
{
    if (hi < v)
        hi = v;
    if (lo > v)
        lo = v;
}

TextFrame frameOfItems(const cad::CadSelectionSet& selection, std::int32_t count)
{
    if (count <= 0)
        throw cad::AutomationError("選択セットが空です");
    TextFrame frame;
    for (std::int32_t i = 0; i < count; ++i) {
        const cad::CadEntity::Box box = selection.Item(i).GetBoundingBox();
        // The first box replaces the default frame; uniting with it instead would pull the default
        // corners into the result.
        if (i == 0)
            frame = {box.min, box.max};
        else
            includeBox(frame, box);
    }
    return frame;
}

} // namespace

void includeBox(TextFrame& frame, const cad::CadEntity::Box& box)
{
    // Both corners are held against both bounds, so the order of a box's corners does not matter.
    widen(frame.min.x, frame.max.x, box.min.x);
    widen(frame.min.x, frame.max.x, box.max.x);
    widen(frame.min.y, frame.max.y, box.min.y);
    widen(frame.min.y, frame.max.y, box.max.y);
}

TextFrame frameOfBoxes(std::span<const cad::CadEntity::Box> boxes)
{
    TextFrame frame;
    if (boxes.empty())
        return frame;
    frame = {boxes.front().min, boxes.front().max};
    for (const auto& box : boxes.subspan(1))
        includeBox(frame, box);
    return frame;
}

// The sum is rounded, not the midpoint: 1 and 2.0001 give 1.50005, while 1.00004 and 2 give 1.5.
double frameMidpoint(double a, double b)
{
    // Stays in double: an integer type would overflow for far-off drawings.
    return std::nearbyint((a + b) * 10000.0) / 10000.0 / 2.0;
}

FramePlacement placeInFrame(const TextFrame& frame)
{
    const double w = frame.max.x - frame.min.x;
    const double h = frame.max.y - frame.min.y;
    FramePlacement p;
    // Differs from w > h only when a side is NaN.
    p.horizontal = !(w <= h);
    if (p.horizontal) {
        p.alignmentPoint = {frame.min.x, frameMidpoint(frame.min.y, frame.max.y), 0};
        p.rotation = 0;
        p.height = h;
    } else {
        p.alignmentPoint = {frameMidpoint(frame.min.x, frame.max.x), frame.min.y, 0};
        p.rotation = VerticalRotation;
        p.height = w;
    }
    return p;
}

std::optional<double> fitWidthFactor(double space, double length)
{
    if (space >= length)
        return std::nullopt;
    // Space 10 for length 15 gives 0.66; rounding to 0.67 would make the text 10.05 long and
    // overrun the frame.
    const double f = std::trunc(space / length * 100.0) / 100.0;
    // Space 10 for length 40 would need 0.25 but gets the smallest factor, so such a text still
    // sticks out. The negated test also catches NaN.
    if (!(f >= SmallestWidthFactor))
        return SmallestWidthFactor;
    return f;
}

cad::CadEntity PlaceTextInFrame(const cad::CadDocument& document, const std::u16string& text, const TextFrame& frame)
{
    const FramePlacement place = placeInFrame(frame);
    const cad::CadEntity created = document.ModelSpace().AddText(text, place.alignmentPoint, place.height);
    created.Alignment(FrameTextAlignment);
    created.TextAlignmentPoint(place.alignmentPoint);
    created.Rotation(place.rotation);

    // Measured after the rotation is set: the box is parallel to the axes, so a vertical text has
    // its length along Y.
    const cad::CadEntity::Box box = created.GetBoundingBox();
    const double length = place.horizontal ? box.max.x - box.min.x : box.max.y - box.min.y;
    const double space = place.horizontal ? frame.max.x - frame.min.x : frame.max.y - frame.min.y;
    if (const auto factor = fitWidthFactor(space, length))
        created.ScaleFactor(*factor);
    created.Update();
    return created;
}

bool CreateFrameText(const cad::CadDocument& document, const cad::CadSelectionSet& selection,
                     const cad::EntityFilter& filter, const std::u16string& prompt, const std::u16string& text,
                     bool undoGroup)
{
    document.Utility().Prompt(prompt);
    selection.SelectOnScreen(filter);
    const std::int32_t count = selection.Count();
    if (count <= 0)
        return false;
    // Read before the undo group opens, so a failure here leaves neither an open group nor a
    // changed drawing.
    const TextFrame frame = frameOfItems(selection, count);

    if (undoGroup)
        document.StartUndoMark();
    try {
        PlaceTextInFrame(document, text, frame);
        selection.Erase();
    } catch (const std::exception&) {
        // A group left open would swallow the operator's later changes into this undo step.
        if (undoGroup) {
            // An error while closing is dropped, so the caller gets the one that stopped the work.
            try {
                document.EndUndoMark();
            } catch (const std::exception&) {}
        }
        throw;
    }
    if (undoGroup)
        document.EndUndoMark();
    selection.Clear();
    return true;
}

} // namespace ordanex::textcreate

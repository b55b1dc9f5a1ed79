#include "model/TextPlacement.h"

#include "model/Drawing.h"
#include "model/Strings.h"
#include "model/TextMetric.h"

#include <cmath>
#include <string>

namespace drawserver {

Point turned(double dx, double dy, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {dx * c - dy * s, dx * s + dy * c, 0};
}

bool isSupportedAlignment(int code)
{
    return code >= text::Left && code <= text::BottomRight;
}

namespace text {

namespace {

// Where the alignment point lies from the left end of the baseline: along the text, a share of
// its length; across it, a share of its height.
struct Anchor {
    double along = 0;
    double across = 0;
};

Anchor anchorOf(int alignment)
{
    switch (alignment) {
    case Center:
        return {0.5, 0};
    case Right:
        return {1, 0};
    case Middle:
        return {0.5, (1 - DescenderShare) / 2};
    case TopLeft:
    case TopCenter:
    case TopRight:
        return {0.5 * (alignment - TopLeft), 1};
    case MiddleLeft:
    case MiddleCenter:
    case MiddleRight:
        return {0.5 * (alignment - MiddleLeft), 0.5};
    case BottomLeft:
    case BottomCenter:
    case BottomRight:
        return {0.5 * (alignment - BottomLeft), -DescenderShare};
    default:
        return {};
    }
}

// From the first point to the alignment point, for a text aligned by `alignment`.
Point anchorOffset(const Entity& e, int alignment)
{
    const Anchor a = anchorOf(alignment);
    return turned(a.along * length(e), a.across * e.height, e.rotation);
}

Point operator+(const Point& a, const Point& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Point operator-(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Left-aligned and fitted texts are held by their first point, all others by the alignment point.
bool heldByFirstPoint(int alignment)
{
    return alignment == Left || isFitted(alignment);
}

} // namespace

bool isFitted(int alignment)
{
    return alignment == Aligned || alignment == Fit;
}

double length(const Entity& e)
{
    return textLength(e.text, e.height, e.scaleFactor);
}

Point firstPoint(const Entity& e)
{
    if (heldByFirstPoint(e.alignment))
        return e.insertion;
    Point p = e.alignmentPoint - anchorOffset(e, e.alignment);
    p.z = e.alignmentPoint.z;
    return p;
}

void place(Entity& e)
{
    if (e.alignment == Left)
        e.alignmentPoint = e.insertion;
    else if (!isFitted(e.alignment))
        e.insertion = firstPoint(e);
}

void setAlignment(Entity& e, int code)
{
    if (!isSupportedAlignment(code))
        fail("対応していない文字位置合わせです: " + std::to_string(code));
    if (code == e.alignment)
        return;
    // The text keeps the left end of its baseline; the new alignment point follows from there.
    const Point start = firstPoint(e);
    e.alignment = code;
    e.insertion = start;
    if (isFitted(code))
        e.alignmentPoint = start + turned(length(e), 0, e.rotation);
    else
        e.alignmentPoint = start + anchorOffset(e, code);
    e.alignmentPoint.z = start.z;
}

void setAlignmentPoint(Entity& e, const Point& p)
{
    if (e.alignment == Left)
        fail("左寄せの文字には位置合わせ点を設定できません");
    e.alignmentPoint = p;
    place(e);
}

} // namespace text

} // namespace drawserver

#pragma once

#include "cad/Variant.h"

namespace drawserver {

using ordanex::cad::Point;
struct Entity;

// Offset (dx, dy) turned by `angle`, in the XY plane.
Point turned(double dx, double dy, double angle);

// Alignment codes a single-line text accepts: 0 to 14 (see text::Alignment).
bool isSupportedAlignment(int code);

// Where single-line texts and attributes stand. A text has two points: the first, the left end
// of its baseline (`insertion`), and the point it is aligned by (`alignmentPoint`). Which one
// holds the text in place depends on the alignment; the other follows from the text metric.
namespace text {

// As the automation model numbers them: horizontal position, then vertical line.
enum Alignment : int {
    Left,
    Center,
    Right,
    Aligned, // the text runs from the first point to the second, its height scaled alike
    Middle,  // centred on the middle of the whole height, descender included
    Fit,     // the text runs from the first point to the second, only its width scaled
    TopLeft,
    TopCenter,
    TopRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    BottomLeft,
    BottomCenter,
    BottomRight,
};

// How far below the baseline the bottom line lies, as a share of the height.
inline constexpr double DescenderShare = 1.0 / 3.0;

// Aligned and Fit: both points are given, and both stay where they are.
bool isFitted(int alignment);

// Length of the text along its baseline, by the text metric.
double length(const Entity& e);
// The first point the text would have, with its present string, height, width factor, rotation
// and alignment point; the first point itself when that is what holds the text.
Point firstPoint(const Entity& e);
// Recomputes the point that follows after a change of what the text is placed by.
void place(Entity& e);
// Changes the alignment, keeping the text where it stands.
void setAlignment(Entity& e, int code);
// Moves an aligned text by its alignment point (Aligned and Fit: the second point).
void setAlignmentPoint(Entity& e, const Point& p);

} // namespace text

} // namespace drawserver

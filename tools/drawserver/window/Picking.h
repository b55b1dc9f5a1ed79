#pragma once

#include "model/Drawing.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace drawserver::window {

// The operator's view of where entities are: outlines for hits, rectangles for window and
// crossing selections, snap points. All in drawing units.

// How far `p` is from what the entity shows (0 inside a text's rectangle).
double distanceTo(const Drawing& drawing, const Entity& e, const Point& p);

// The entity shown nearest to `p` within `tolerance`: a top-level entity or an attribute inside
// a block reference; the later one wins a tie, as it is drawn on top.
std::optional<QString> entityAt(const Drawing& drawing, const Point& p, double tolerance);

// Top-level entities inside the rectangle (window) or touching it (crossing), in drawing order.
QStringList entitiesIn(const Drawing& drawing, const Box& rect, bool crossing);

struct Snap {
    enum Kind { End, Mid, Insertion };
    Point point;
    Kind kind = End;
};
// The nearest end point, midpoint or text insertion point within `tolerance`.
std::optional<Snap> snapNear(const Drawing& drawing, const Point& p, double tolerance);

} // namespace drawserver::window

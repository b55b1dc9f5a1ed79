#pragma once

#include "BoxGrid.h"
#include "model/Drawing.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace drawserver::window {

// The operator's view of where entities are: outlines for hits, rectangles for window and
// crossing selections, snap points. All in drawing units.

// How far `p` is from what the entity shows (0 inside a text's rectangle).
double distanceTo(const Drawing& drawing, const Entity& e, const Point& p);

// Where the top-level entities of one state of a drawing are, so that what lies under the
// cursor is looked for among a few of them. Built anew when the drawing changes.
class PickIndex {
public:
    explicit PickIndex(const Drawing& drawing);
    // Positions in the drawing order of the entities that may lie within `margin` of `p`, in
    // ascending order.
    std::vector<std::uint32_t> near(const Point& p, double margin) const { return grid_.near(around(p, margin)); }

private:
    static QRectF around(const Point& p, double margin);
    BoxGrid grid_;
};

// The entity shown nearest to `p` within `tolerance`: a top-level entity or an attribute inside
// a block reference; the later one wins a tie, as it is drawn on top. With an index of the
// drawing as it is, only the entities near `p` are looked at.
std::optional<QString> entityAt(const Drawing& drawing, const Point& p, double tolerance,
                                const PickIndex* index = nullptr);

// Top-level entities inside the rectangle (window) or touching it (crossing), in drawing order.
QStringList entitiesIn(const Drawing& drawing, const Box& rect, bool crossing);

struct Snap {
    enum Kind { End, Mid, Insertion };
    Point point;
    Kind kind = End;
};
// The nearest end point, midpoint or text insertion point within `tolerance`.
std::optional<Snap> snapNear(const Drawing& drawing, const Point& p, double tolerance,
                             const PickIndex* index = nullptr);

} // namespace drawserver::window

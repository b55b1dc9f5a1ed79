/*
 * Finds what lies under a point or in a rectangle by measuring entities in x and y; z plays no
 * part in a distance. Point queries walk the drawing order, or the positions a PickIndex offers,
 * and keep the best hit so far, with the tolerance as the first distance to beat. The index only
 * narrows the candidates and the exact measurement still decides. It stores positions in the
 * drawing order, not entities, so one built before a change must not be used after it. Rectangle
 * selection goes through the whole order and looks at outlines only when the bounding box alone
 * does not settle the matter.
 */
#include "Picking.h"

#include "Clipping.h"

#include "QtStrings.h"
#include "model/TextMetric.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace drawserver::window {

namespace {

struct Segment {
    Point a, b;
};

// Projects `p` onto the segment's line and clamps the foot to the ends. From (0,0)-(10,0) and p =
// (13,4), t is 1.3, cut to 1, and the distance to (10,0) is 5. A segment of no length keeps t = 0,
// which avoids dividing by zero and measures to its one point.
double distanceToSegment(const Point& p, const Segment& s)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
}

// Edges count as inside; `min` must not exceed `max` on either axis, or nothing is.
bool inside(const Box& r, const Point& p)
{
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// Liang-Barsky clipping: whether any part of the segment lies in the rectangle.
bool segmentTouches(const Segment& s, const Box& r)
{
    // clipSegment needs somewhere to put the cut's ends; only its yes or no matters here.
    double t0 = 0, t1 = 0;
    return clipSegment(s.a.x, s.a.y, s.b.x - s.a.x, s.b.y - s.a.y, r.min.x, r.min.y, r.max.x, r.max.y, t0, t1);
}

std::vector<Segment> polylineSegments(const Entity& e)
{
    std::vector<Segment> segments;
    // Starting at 1 keeps an empty or single-vertex polyline from yielding a segment, so callers
    // handle the single vertex themselves.
    for (std::size_t i = 1; i < e.vertices.size(); ++i)
        segments.push_back({e.vertices[i - 1], e.vertices[i]});
    // With two vertices the closing segment would only repeat the first one backwards; four closed
    // vertices give four segments.
    if (e.closed && e.vertices.size() > 2)
        segments.push_back({e.vertices.back(), e.vertices.front()});
    return segments;
}

// Turns text coordinates into drawing coordinates: `along` runs in the direction (ux, uy),
// `across` a quarter turn anticlockwise from it.
Point rectangleCorner(const text::Rectangle& f, double along, double across)
{
    return {f.origin.x + along * f.ux - across * f.uy, f.origin.y + along * f.uy + across * f.ux, f.origin.z};
}

std::vector<Segment> rectangleSides(const text::Rectangle& f)
{
    const Point c[4] = {rectangleCorner(f, 0, f.bottom), rectangleCorner(f, f.length, f.bottom),
                        rectangleCorner(f, f.length, f.top), rectangleCorner(f, 0, f.top)};
    return {{c[0], c[1]}, {c[1], c[2]}, {c[2], c[3]}, {c[3], c[0]}};
}

// The reverse of rectangleCorner: `p` is turned into the text's own axes, where the rectangle is
// upright. This needs (ux, uy) to have length 1. With length 10, bottom 0 and top 3, a point at
// along 13, across 7 is out by 3 and 4, so 5 away; inside, both are 0.
double distanceToRectangle(const text::Rectangle& f, const Point& p)
{
    const double rx = p.x - f.origin.x, ry = p.y - f.origin.y;
    const double along = rx * f.ux + ry * f.uy;
    const double across = -rx * f.uy + ry * f.ux;
    const double outAlong = std::max({0.0, -along, along - f.length});
    const double outAcross = std::max({0.0, f.bottom - across, across - f.top});
    return std::hypot(outAlong, outAcross);
}

// The crossing test. It follows what distanceTo measures, so a block reference counts by its
// insertion point and its attributes, not by its block's geometry.
bool touches(const Drawing& drawing, const Entity& e, const Box& r)
{
    switch (e.kind) {
    case EntityKind::Text:
    case EntityKind::Attribute:
    case EntityKind::MText: {
        const text::Rectangle f = text::rectangle(e);
        const auto sides = rectangleSides(f);
        // A text wholly inside `r` is caught here too, since its sides then lie in `r`.
        if (std::any_of(sides.begin(), sides.end(), [&](const Segment& s) { return segmentTouches(s, r); }))
            return true;
        return distanceToRectangle(f, r.min) == 0; // the rectangle lies inside the text
    }
    case EntityKind::Line:
        return segmentTouches({e.start, e.end}, r);
    case EntityKind::Polyline: {
        const auto segments = polylineSegments(e);
        if (e.vertices.size() == 1)
            return inside(r, e.vertices.front());
        return std::any_of(segments.begin(), segments.end(), [&](const Segment& s) { return segmentTouches(s, r); });
    }
    case EntityKind::Circle: {
        // (nx, ny) is the rectangle's point nearest to the centre, (fx, fy) the offsets to its
        // farthest corner. The outline passes between them: with radius 5 at the origin,
        // (3,0)-(6,1) has nearest 3 and farthest about 6.1 and is touched, while (-1,-1)-(1,1) has
        // farthest about 1.4 and is not.
        const double nx = std::clamp(e.center.x, r.min.x, r.max.x), ny = std::clamp(e.center.y, r.min.y, r.max.y);
        const double nearest = std::hypot(e.center.x - nx, e.center.y - ny);
        const double fx = std::max(std::abs(e.center.x - r.min.x), std::abs(e.center.x - r.max.x));
        const double fy = std::max(std::abs(e.center.y - r.min.y), std::abs(e.center.y - r.max.y));
        // The outline meets the rectangle unless the rectangle lies wholly inside the circle.
        return nearest <= e.radius && std::hypot(fx, fy) >= e.radius;
    }
    case EntityKind::BlockReference:
        if (inside(r, e.insertion))
            return true;
        return std::any_of(e.attributes.begin(), e.attributes.end(), [&](const std::u16string& h) {
            const Entity* a = drawing.find(h);
            return a && touches(drawing, *a, r);
        });
    case EntityKind::AttributeDefinition: // lives only inside block definitions, never picked
        break;
    }
    return false;
}

// Calls `visit` with each top-level entity in drawing order, or with those the index finds near
// `p`.
template <typename Visit>
void eachNear(const Drawing& drawing, const PickIndex* index, const Point& p, double margin, Visit visit)
{
    // Both paths visit in ascending order, so ties between entities fall the same way with or
    // without an index.
    const Handles& order = drawing.order();
    const auto one = [&](std::size_t i) {
        if (const Entity* e = drawing.find(order[i]))
            visit(*e);
    };
    if (!index) {
        for (std::size_t i = 0; i < order.size(); ++i)
            one(i);
        return;
    }
    // The bound keeps a position beyond the present order from being read; it cannot tell whether
    // a position still means the same entity.
    for (std::uint32_t i : index->near(p, margin))
        if (i < order.size())
            one(i);
}

} // namespace

PickIndex::PickIndex(const Drawing& drawing)
{
    // Whatever a pick or a snap measures lies in an entity's box or at its insertion points.
    struct Extent {
        // Starts inside out, so the first point added sets all four sides; until then x0 > x1 and
        // rect() gives a null rectangle.
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
        void add(const Point& q)
        {
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
        }
        QRectF rect() const { return x0 <= x1 ? QRectF(QPointF(x0, y0), QPointF(x1, y1)) : QRectF(); }
    };
    std::vector<QRectF> boxes;
    boxes.reserve(drawing.order().size());
    Extent all;
    for (const std::u16string& h : drawing.order()) {
        Extent box;
        if (const Entity* e = drawing.find(h)) {
            // Added before boundingBox is called, so that the point is kept if that call throws.
            if (e->kind == EntityKind::Text || e->kind == EntityKind::MText || e->kind == EntityKind::BlockReference)
                box.add(e->insertion);
            try {
                const Box b = drawing.boundingBox(*e);
                box.add(b.min);
                box.add(b.max);
            } catch (const std::exception&) {
                // An attribute gone missing: its reference is still found by its insertion point.
            }
            // snapNear offers the attributes' insertion points, so the box must reach them.
            for (const std::u16string& a : e->attributes)
                if (const Entity* attribute = drawing.find(a))
                    box.add(attribute->insertion);
            all.add({box.x0, box.y0, 0});
            all.add({box.x1, box.y1, 0});
        }
        // Pushed even for a handle that is not found: a box's place in the list is its entity's
        // position in the order, and skipping one would shift all those after it.
        boxes.push_back(box.rect());
    }
    // The callback refers to the local `boxes`, so it is valid only during this constructor.
    grid_ = BoxGrid(boxes.size(), all.rect(), [&](std::size_t i) { return boxes[i]; });
}

// A square around the circle of radius `margin`: its corners lie farther than `margin` from `p`,
// so callers measure again.
QRectF PickIndex::around(const Point& p, double margin)
{
    return {p.x - margin, p.y - margin, 2 * margin, 2 * margin};
}

double distanceTo(const Drawing& drawing, const Entity& e, const Point& p)
{
    switch (e.kind) {
    case EntityKind::Text:
    case EntityKind::Attribute:
    case EntityKind::MText:
        return distanceToRectangle(text::rectangle(e), p);
    case EntityKind::Line:
        return distanceToSegment(p, {e.start, e.end});
    case EntityKind::Polyline: {
        // One vertex has no segments, and without this the distance would be infinite. An empty
        // polyline does stay infinite and so is not picked at a finite tolerance.
        if (e.vertices.size() == 1)
            return std::hypot(p.x - e.vertices[0].x, p.y - e.vertices[0].y);
        double best = std::numeric_limits<double>::infinity();
        for (const Segment& s : polylineSegments(e))
            best = std::min(best, distanceToSegment(p, s));
        return best;
    }
    case EntityKind::Circle:
        // Measured to the outline: with radius 5, a point 3 from the centre is 2 away, and the
        // centre itself is 5 away.
        return std::abs(std::hypot(p.x - e.center.x, p.y - e.center.y) - e.radius);
    case EntityKind::BlockReference: {
        // Without its definition a block shows its insertion mark and its attributes.
        double best = std::hypot(p.x - e.insertion.x, p.y - e.insertion.y);
        for (const std::u16string& h : e.attributes)
            if (const Entity* a = drawing.find(h))
                best = std::min(best, distanceTo(drawing, *a, p));
        return best;
    }
    case EntityKind::AttributeDefinition:
        break;
    }
    return std::numeric_limits<double>::infinity();
}

std::optional<QString> entityAt(const Drawing& drawing, const Point& p, double tolerance, const PickIndex* index)
{
    std::optional<QString> best;
    double bestDistance = tolerance;
    const auto consider = [&](const Entity& e) {
        const double d = distanceTo(drawing, e, p);
        // `<=` lets a hit exactly at the tolerance count and lets a later entity replace an
        // equally near one.
        if (d <= bestDistance) {
            bestDistance = d;
            best = qtext::str(e.handle);
        }
    };
    eachNear(drawing, index, p, tolerance, [&](const Entity& e) {
        // distanceTo would fold a reference and its attributes into one minimum, losing which of
        // them was hit, so references are taken apart below.
        if (e.kind != EntityKind::BlockReference) {
            consider(e);
            return;
        }
        // The insertion mark picks the block, an attribute picks itself.
        if (std::hypot(p.x - e.insertion.x, p.y - e.insertion.y) <= bestDistance) {
            bestDistance = std::hypot(p.x - e.insertion.x, p.y - e.insertion.y);
            best = qtext::str(e.handle);
        }
        // Considered after the insertion mark, so an attribute at the same distance wins over its
        // block.
        for (const std::u16string& a : e.attributes)
            if (const Entity* attribute = drawing.find(a))
                consider(*attribute);
    });
    return best;
}

QStringList entitiesIn(const Drawing& drawing, const Box& rect, bool crossing)
{
    QStringList found;
    for (const std::u16string& h : drawing.order()) {
        const Entity* e = drawing.find(h);
        if (!e)
            continue;
        const Box b = drawing.boundingBox(*e);
        // Both corners of the box inside means the whole box is, which also spares the outline
        // test in a crossing selection.
        const bool within = inside(rect, b.min) && inside(rect, b.max);
        if (within || (crossing && touches(drawing, *e, rect)))
            found << qtext::str(h);
    }
    return found;
}

// Only points are compared, not outlines, and circles offer none. Equal distances go to the point
// considered last: a line of no length has its ends and middle together and snaps as Mid.
std::optional<Snap> snapNear(const Drawing& drawing, const Point& p, double tolerance, const PickIndex* index)
{
    std::optional<Snap> best;
    double bestDistance = tolerance;
    const auto consider = [&](const Point& q, Snap::Kind kind) {
        const double d = std::hypot(p.x - q.x, p.y - q.y);
        if (d <= bestDistance) {
            bestDistance = d;
            best = Snap{q, kind};
        }
    };
    const auto mid = [](const Point& a, const Point& b) {
        return Point{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    };
    eachNear(drawing, index, p, tolerance, [&](const Entity& entity) {
        const Entity* e = &entity;
        switch (e->kind) {
        case EntityKind::Line:
            consider(e->start, Snap::End);
            consider(e->end, Snap::End);
            consider(mid(e->start, e->end), Snap::Mid);
            break;
        case EntityKind::Polyline:
            for (const Point& v : e->vertices)
                consider(v, Snap::End);
            for (const Segment& s : polylineSegments(*e))
                consider(mid(s.a, s.b), Snap::Mid);
            break;
        case EntityKind::Text:
        case EntityKind::MText:
        case EntityKind::BlockReference:
            consider(e->insertion, Snap::Insertion);
            for (const std::u16string& a : e->attributes)
                if (const Entity* attribute = drawing.find(a))
                    consider(attribute->insertion, Snap::Insertion);
            break;
        default:
            break;
        }
    });
    return best;
}

} // namespace drawserver::window

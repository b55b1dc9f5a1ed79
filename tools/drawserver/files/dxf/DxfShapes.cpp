/*
 * Turns the raw groups of hatch and spline records into flat paths of points. hatchShape reads
 * through a Cursor that moves only forward, so its calls have to follow the order of the groups in
 * the record; hatchLoop builds each boundary, sampling curved edges with arcPoints or splinePoints
 * and joining them with append. splineShape instead collects its groups in one pass and samples
 * the curve afterwards. Both finish with boxPaths, whose false result becomes an empty optional.
 * mirrorShape expects a finished shape, because it flips the box along with the points.
 */
#include "DxfShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drawserver::dxf {

namespace {

constexpr double Degree = std::numbers::pi / 180;

// Reads groups in order, looking ahead for the code each field has.
class Cursor {
public:
    // Keeps a reference to the groups, so they must outlive the cursor. `own` is the end of the
    // record, exclusive, and must not exceed the size of the vector; reading starts at index 1,
    // past group 0.
    Cursor(const std::vector<Group>& groups, std::size_t own) : g_(groups), end_(own) {}

    bool done() const { return i_ >= end_; }
    // At the end this gives -1, which equals none of the codes asked for here, so callers can
    // compare without testing done() first.
    int code() const { return done() ? -1 : g_[i_].code; }
    // Moves to the next group of `code` before any of `stop`; false when there is none.
    bool seek(int code, std::initializer_list<int> stop = {})
    {
        // The search begins at the current group, so a field already reached is found at once. On
        // failure the position stays where it was, and a missing field does not disturb the reads
        // after it.
        for (std::size_t k = i_; k < end_; ++k) {
            if (g_[k].code == code) {
                i_ = k;
                return true;
            }
            if (std::find(stop.begin(), stop.end(), g_[k].code) != stop.end())
                return false;
        }
        return false;
    }
    double real(int code, double fallback = 0, std::initializer_list<int> stop = {})
    {
        // A missing group returns the fallback without moving; a found one is consumed, so a
        // second call looks for the next occurrence.
        if (!seek(code, stop))
            return fallback;
        return realValue(g_[i_++].value);
    }
    int integer(int code, int fallback = 0, std::initializer_list<int> stop = {})
    {
        if (!seek(code, stop))
            return fallback;
        return integerValue(g_[i_++].value);
    }
    Point point(int code, std::initializer_list<int> stop = {})
    {
        // The stop codes guard only the search for x. The y is taken only from the group directly
        // after it, so for code 10 a y must come as 20 at once, otherwise it is 0.
        const double x = real(code, 0, stop);
        return {x, this->code() == code + 10 ? real(code + 10) : 0, 0};
    }
    // The value of the group here when it has `code`, moving past it.
    std::optional<double> optionalReal(int code)
    {
        if (this->code() != code)
            return std::nullopt;
        return realValue(g_[i_++].value);
    }

private:
    const std::vector<Group>& g_;
    std::size_t end_;
    std::size_t i_ = 1;
};

// Points of an arc (of an ellipse when ratio < 1) from angle a0 to a1, in degrees, counter-
// clockwise or clockwise.
std::vector<Point> arcPoints(const Point& c, const Point& major, double ratio, double a0, double a1, bool ccw)
{
    // The sweep is brought into the range above 0 up to 360. From 350 to 10 counter-clockwise it
    // starts as -340 and becomes 20; equal angles give 0 and then 360, a full turn.
    double sweep = ccw ? a1 - a0 : a0 - a1;
    while (sweep <= 0)
        sweep += 360;
    while (sweep > 360)
        sweep -= 360;
    // One step covers at most 5.625 degrees, 64 to a full circle, and a short arc still gets 4. A
    // quarter circle has 16 steps and 17 points, both ends included.
    const int steps = std::max(4, int(std::ceil(sweep / 5.625)));
    std::vector<Point> points;
    for (int k = 0; k <= steps; ++k) {
        const double t = (a0 + (ccw ? sweep : -sweep) * k / steps) * Degree;
        // `major` is the vector from the centre to the end of the major axis; the minor axis is
        // that vector turned by 90 degrees and scaled by `ratio`. With major (r, 0) and ratio 1
        // this is a plain circle.
        points.push_back({c.x + major.x * std::cos(t) - ratio * major.y * std::sin(t),
                          c.y + major.y * std::cos(t) + ratio * major.x * std::sin(t), 0});
    }
    return points;
}

double distance(const Point& a, const Point& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Joins an edge to the loop, turned round when its far end meets the loop's end.
void append(std::vector<Point>& loop, std::vector<Point> edge)
{
    if (edge.empty())
        return;
    // The first edge keeps its direction, and each later one is turned if its last point lies
    // nearer the loop's end. With the loop ending at (5, 0), an edge from (9, 0) to (5, 0)
    // compares 0 with 4 and is reversed.
    if (!loop.empty() && distance(loop.back(), edge.back()) < distance(loop.back(), edge.front()))
        std::reverse(edge.begin(), edge.end());
    loop.insert(loop.end(), edge.begin(), edge.end());
}

std::vector<Point> bulgedPoints(const std::vector<Point>& vertices, const std::vector<double>& bulges, bool closed)
{
    // A temporary entity carries the vertices so that hatch boundaries get their bulges flattened
    // by the same polylinePoints as polylines.
    Entity e;
    e.vertices = vertices;
    e.bulges = bulges;
    e.closed = closed;
    return polylinePoints(e);
}

// One boundary path of a hatch: a polyline, or edges of lines, arcs, ellipses and splines.
std::vector<Point> hatchLoop(Cursor& c)
{
    const int flags = c.integer(92);
    std::vector<Point> loop;
    // Bit 2 of group 92 marks a boundary stored as a polyline; without it the path is a list of
    // edges, and the same codes 72, 73 and 93 have other meanings.
    if (flags & 2) {
        const bool bulged = c.integer(72) != 0;
        c.integer(73); // closed or not, a boundary closes
        const int n = c.integer(93);
        std::vector<Point> vertices;
        std::vector<double> bulges;
        // The count is only an upper limit: the loop also ends at a group that belongs to the next
        // path (92) or to what follows the boundary, so a count too high does not take in foreign
        // points.
        for (int k = 0; k < n && c.seek(10, {92, 97, 75}); ++k) {
            vertices.push_back(c.point(10));
            // A bulge belongs to the vertex directly before it. Pushing 0 when there is none keeps
            // both lists the same length.
            bulges.push_back(bulged ? c.optionalReal(42).value_or(0) : 0);
        }
        return bulgedPoints(vertices, bulges, true);
    }
    const int edges = c.integer(93);
    // Each round looks for the next edge type, which also skips groups left over from an edge of
    // unknown type.
    for (int k = 0; k < edges && c.seek(72, {92, 97, 75}); ++k) {
        const int type = c.integer(72);
        switch (type) {
        case 1: {
            const Point a = c.point(10), b = c.point(11);
            append(loop, {a, b});
            break;
        }
        case 2:
        case 3: {
            const Point centre = c.point(10);
            // A circular arc is treated as an ellipse with ratio 1 whose major axis points along
            // +x, so that angle 0 lies there.
            Point major{1, 0, 0};
            double ratio = 1;
            if (type == 2) {
                const double r = c.real(40);
                major = {r, 0, 0};
            } else {
                major = c.point(11);
                ratio = c.real(40, 1);
            }
            const double a0 = c.real(50), a1 = c.real(51);
            // Without a 73 the edge counts as counter-clockwise. A clockwise edge with angles 0
            // and 90 is passed on as 0 and -90, which gives a sweep of 90 run downwards from 0 to
            // -90.
            const bool ccw = c.integer(73, 1) != 0;
            // Clockwise edges keep their angles as seen counter-clockwise, mirrored.
            append(loop,
                   ccw ? arcPoints(centre, major, ratio, a0, a1, true)
                       : arcPoints(centre, major, ratio, -a0, -a1, false));
            break;
        }
        case 4: {
            const int degree = c.integer(94, 3);
            // These two flags are read only to move past them; whether the spline is weighted is
            // decided by the 42 groups found below.
            c.integer(73);
            c.integer(74);
            const int knotCount = c.integer(95);
            const int controlCount = c.integer(96);
            std::vector<double> knots, weights;
            std::vector<Point> control;
            // The stop codes keep both loops inside this edge when fewer knots or points are
            // present than counted.
            for (int j = 0; j < knotCount && c.seek(40, {72, 92, 97}); ++j)
                knots.push_back(c.real(40));
            for (int j = 0; j < controlCount && c.seek(10, {72, 92, 97}); ++j) {
                control.push_back(c.point(10));
                if (const auto w = c.optionalReal(42))
                    weights.push_back(*w);
            }
            // splinePoints indexes the weights by control point, so an incomplete list would be
            // read past its end; it is dropped and every weight counts as 1.
            if (weights.size() != control.size())
                weights.clear();
            append(loop, splinePoints(degree, knots, control, weights));
            break;
        }
        default:
            break;
        }
    }
    return loop;
}

} // namespace

std::vector<Point> splinePoints(int degree, const std::vector<double>& knots, const std::vector<Point>& control,
                                const std::vector<double>& weights)
{
    const int n = int(control.size());
    const int p = degree;
    // A degree of the control count or more has no curve: its spans would reach past the points.
    if (n < 2 || p < 1 || p >= n || int(knots.size()) != n + p + 1)
        return control;
    // Only the knots from index p to n bound the curve. With 4 points, degree 3 and knots 0, 0, 0,
    // 0, 1, 1, 1, 1, t runs from knots[3] = 0 to knots[4] = 1.
    const double t0 = knots[std::size_t(p)], t1 = knots[std::size_t(n)];
    // Written as a negation so that a NaN knot is turned away too, and the control points stand in
    // for the curve.
    if (!(t1 > t0))
        return control;
    // Eight steps for each control point, 16 at least: 4 points give 32 steps and 33 samples.
    const int steps = std::max(16, n * 8);
    std::vector<Point> points;
    points.reserve(std::size_t(steps) + 1);
    std::vector<double> x(std::size_t(p) + 1), y(std::size_t(p) + 1), w(std::size_t(p) + 1);
    for (int s = 0; s <= steps; ++s) {
        // The last sample uses t1 itself, so rounding cannot move the end of the curve.
        const double t = s == steps ? t1 : t0 + (t1 - t0) * s / steps;
        // The knot span holding t, the last span for the end.
        int k = p;
        // The limit n - 1 matters at t = t1, where the comparison would otherwise step on to n and
        // the control points used below would run past the last one.
        while (k < n - 1 && t >= knots[std::size_t(k) + 1])
            ++k;
        for (int j = 0; j <= p; ++j) {
            // Only the p + 1 control points from k - p to k influence the span k.
            const Point& c = control[std::size_t(j + k - p)];
            const double wt = weights.empty() ? 1.0 : weights[std::size_t(j + k - p)];
            x[std::size_t(j)] = c.x * wt;
            y[std::size_t(j)] = c.y * wt;
            w[std::size_t(j)] = wt;
        }
        // de Boor's recursion on the weighted points.
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                // j runs downwards so that x[J - 1] still holds the value of the previous level
                // when x[J] is overwritten.
                const double left = knots[std::size_t(j + k - p)];
                const double right = knots[std::size_t(j + 1 + k - r)];
                // Repeated knots make a span of no width; the factor 0 avoids dividing by zero.
                const double a = right == left ? 0 : (t - left) / (right - left);
                const auto J = std::size_t(j);
                x[J] = (1 - a) * x[J - 1] + a * x[J];
                y[J] = (1 - a) * y[J - 1] + a * y[J];
                w[J] = (1 - a) * w[J - 1] + a * w[J];
            }
        // Dividing by the blended weight brings the point back to plain coordinates; a weight of 0
        // is replaced by 1 for the division.
        const double wp = w[std::size_t(p)] == 0 ? 1 : w[std::size_t(p)];
        points.push_back({x[std::size_t(p)] / wp, y[std::size_t(p)] / wp, 0});
    }
    return points;
}

std::vector<Point> fitCurvePoints(const std::vector<Point>& fit, bool closed)
{
    const std::size_t n = fit.size();
    if (n < 3)
        return fit;
    // A centripetal-free Catmull-Rom curve: smooth, through every point.
    const auto at = [&](std::ptrdiff_t i) -> const Point& {
        // Adding n keeps the index from going negative for i = -1. An open curve instead repeats
        // its first and last points as their own neighbours.
        if (closed)
            return fit[std::size_t((i + std::ptrdiff_t(n)) % std::ptrdiff_t(n))];
        return fit[std::size_t(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(n) - 1))];
    };
    std::vector<Point> points;
    // A closed curve has one more segment, from the last point back to the first.
    const std::ptrdiff_t segments = closed ? std::ptrdiff_t(n) : std::ptrdiff_t(n) - 1;
    constexpr int Steps = 12;
    for (std::ptrdiff_t i = 0; i < segments; ++i) {
        const Point &p0 = at(i - 1), &p1 = at(i), &p2 = at(i + 1), &p3 = at(i + 2);
        for (int s = 0; s < Steps; ++s) {
            // t stops at 11/12, since the next segment begins with the end of this one; the very
            // last point is added after the loops. Four open points give 3 * 12 + 1 = 37 points.
            const double t = double(s) / Steps, t2 = t * t, t3 = t2 * t;
            const auto blend = [&](double a, double b, double c, double d) {
                // At t = 0 this comes to b and at t = 1 to c, which is why the curve passes
                // through each fit point.
                return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
            };
            points.push_back({blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y), 0});
        }
    }
    points.push_back(closed ? fit.front() : fit.back());
    return points;
}

std::optional<Shape> hatchShape(const std::vector<Group>& groups, std::size_t own)
{
    Shape s;
    s.kind = Shape::Kind::Path;
    s.filled = true;
    Cursor c(groups, own);
    // The search ends at 91, the path count, so that a missing solid flag is not replaced by a
    // later group 70.
    const bool solid = c.integer(70, 0, {91}) != 0;
    const int paths = c.integer(91);
    for (int k = 0; k < paths && c.seek(92, {75, 76}); ++k) {
        std::vector<Point> loop = hatchLoop(c);
        // Fewer than three points enclose no area, so such a boundary is dropped.
        if (loop.size() >= 3)
            s.paths.push_back(std::move(loop));
    }
    if (!solid && c.seek(78, {98})) {
        const int lines = c.integer(78);
        for (int k = 0; k < lines && c.seek(53, {98, 47}); ++k) {
            Shape::PatternLine line;
            line.angle = c.real(53) * Degree;
            // Values in a brace list are evaluated left to right, which the forward-only cursor
            // relies on here: 43 has to be read before 44.
            line.origin = {c.real(43), c.real(44), 0};
            line.offset = {c.real(45), c.real(46), 0};
            // The dash count is accepted only directly after the offset; without it the line has
            // no dashes, that is, it is continuous.
            const int dashes = c.code() == 79 ? c.integer(79) : 0;
            for (int j = 0; j < dashes && c.code() == 49; ++j)
                line.dashes.push_back(c.real(49));
            s.pattern.push_back(std::move(line));
        }
    }
    // A pattern without lines draws nothing inside; its boundary still shows where it is.
    if (!solid && s.pattern.empty())
        s.filled = false;
    if (!boxPaths(s))
        return std::nullopt;
    return s;
}

std::optional<Shape> splineShape(const std::vector<Group>& groups, std::size_t own)
{
    int flags = 0, degree = 3;
    std::vector<double> knots, weights;
    std::vector<Point> control, fit;
    for (std::size_t i = 1; i < own; ++i) {
        const Group& g = groups[i];
        // A y counts only if its group follows directly within the record. The group is visited
        // again in the next round, where it matches no case.
        const bool hasY = i + 1 < own && groups[i + 1].code == g.code + 10;
        switch (g.code) {
        case 70:
            flags = integerValue(g.value);
            break;
        case 71:
            degree = integerValue(g.value);
            break;
        case 40:
            knots.push_back(realValue(g.value));
            break;
        case 41:
            weights.push_back(realValue(g.value));
            break;
        case 10:
        case 11:
            (g.code == 10 ? control : fit)
                .push_back({realValue(g.value), hasY ? realValue(groups[i + 1].value) : 0, 0});
            break;
        default:
            break;
        }
    }
    if (weights.size() != control.size())
        weights.clear();
    Shape s;
    s.kind = Shape::Kind::Path;
    // Control points take precedence; fit points are used only when there are fewer than two. The
    // closed flag, bit 1 of group 70, matters only for the fit curve.
    std::vector<Point> points =
        control.size() >= 2 ? splinePoints(degree, knots, control, weights) : fitCurvePoints(fit, (flags & 1) != 0);
    if (points.size() < 2)
        return std::nullopt;
    s.paths.push_back(std::move(points));
    if (!boxPaths(s))
        return std::nullopt;
    return s;
}

void mirrorShape(Shape& s)
{
    s.center.x = -s.center.x;
    for (auto& path : s.paths)
        for (Point& p : path)
            p.x = -p.x;
    for (auto& line : s.pattern) {
        // Mirroring turns the direction (cos a, sin a) into (-cos a, sin a), the direction of pi -
        // a: 30 degrees become 150.
        line.angle = std::numbers::pi - line.angle;
        line.origin.x = -line.origin.x;
        line.offset.x = -line.offset.x;
    }
    // The sides are swapped before their signs change so that min stays below max: 2 to 5 becomes
    // -5 to -2.
    std::swap(s.box.min.x, s.box.max.x);
    s.box.min.x = -s.box.min.x;
    s.box.max.x = -s.box.max.x;
}

bool boxPaths(Shape& s)
{
    bool any = false;
    for (const auto& path : s.paths)
        for (const Point& p : path) {
            // Points that are not finite are left out of the box but stay in their path.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            // The box starts at the first finite point, so the values it held before do not widen
            // it.
            if (!any)
                s.box = {p, p};
            s.box.min = {std::min(s.box.min.x, p.x), std::min(s.box.min.y, p.y), 0};
            s.box.max = {std::max(s.box.max.x, p.x), std::max(s.box.max.y, p.y), 0};
            any = true;
        }
    return any;
}

} // namespace drawserver::dxf

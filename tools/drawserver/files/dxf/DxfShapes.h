#pragma once

#include "DxfGroups.h"
#include "model/Drawing.h"

#include <optional>
#include <vector>

namespace drawserver::dxf {

// The drawn form of records the model does not edit, from a record's own groups (the first is
// its group 0). Each fills the shape's geometry and box; layer and colour are the caller's.
// None when the record holds nothing to draw.
std::optional<Shape> hatchShape(const std::vector<Group>& groups, std::size_t own);
std::optional<Shape> splineShape(const std::vector<Group>& groups, std::size_t own);

// Points along a B-spline of `degree` through its control points (weights empty: all 1), from
// the first knot that counts to the last; a clamped spline starts and ends on its end points.
std::vector<Point> splinePoints(int degree, const std::vector<double>& knots, const std::vector<Point>& control,
                                const std::vector<double>& weights);
// Points along a smooth curve through every fit point.
std::vector<Point> fitCurvePoints(const std::vector<Point>& fit, bool closed);

// Mirrors a shape of a plane seen from below (extrusion 0, 0, -1) into the drawing's plane.
void mirrorShape(Shape& shape);
// The box around the shape's paths, or around its centre; false when there is nothing.
bool boxPaths(Shape& shape);

} // namespace drawserver::dxf

#pragma once

#include <cstddef>
#include <vector>

namespace ordanex::textcreate {

// How a row of new texts steps along X: an increment per position where the operator gave one
// greater than 0, elsewhere a step derived from the width of the text's grid column.
struct RowSteps {
    std::vector<double> increments;   // drawing units, position i to i + 1
    std::vector<double> columnWidths; // pixels, one per text
    double rowHeight = 22;            // the grid's default row height, pixels
};

// trunc(w × h ÷ rh × 2), evaluated in that order: 55 × 3 ÷ 22 × 2 is exactly 15, whereas
// 55 × (3 ÷ 22) × 2 falls just short of it.
double columnWidthStep(double columnWidth, double height, double rowHeight);

// The distance from text i to text i + 1 for texts of the given height.
double rowAdvance(std::size_t i, const RowSteps& steps, double height);

// The x of each of `count` texts, the first at `startX`.
std::vector<double> rowXPositions(double startX, std::size_t count, const RowSteps& steps, double height);

} // namespace ordanex::textcreate

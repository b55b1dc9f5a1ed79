/*
 * Works out where the texts of a row stand along X by adding up one step after another from a
 * start position.
 */
#include "textcreate/RowLayout.h"

#include <cmath>

namespace ordanex::textcreate {

double columnWidthStep(double columnWidth, double height, double rowHeight)
{
    return std::trunc(columnWidth * height / rowHeight * 2);
}

double rowAdvance(std::size_t i, const RowSteps& steps, double height)
{
    // A zero or negative increment counts as not given. With increments {10}, widths {55, 55},
    // height 3 and row height 22, three texts from 0 stand at 0, 10 and 25.
    if (i < steps.increments.size() && steps.increments[i] > 0)
        return steps.increments[i];
    const double width = i < steps.columnWidths.size() ? steps.columnWidths[i] : 0;
    return columnWidthStep(width, height, steps.rowHeight);
}

std::vector<double> rowXPositions(double startX, std::size_t count, const RowSteps& steps, double height)
{
    std::vector<double> xs;
    xs.reserve(count);
    double x = startX;
    for (std::size_t i = 0; i < count; ++i) {
        xs.push_back(x);
        x += rowAdvance(i, steps, height);
    }
    return xs;
}

} // namespace ordanex::textcreate

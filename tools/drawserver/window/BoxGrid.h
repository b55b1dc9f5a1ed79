#pragma once

#include <QRectF>

#include <cstdint>
#include <functional>
#include <vector>

namespace drawserver::window {

// Many boxes by the cells of a grid that each touches, about four to a cell: what may meet a
// rectangle is found without looking at every box. The boxes stay with the caller, who tests
// the few that come back.
class BoxGrid {
public:
    BoxGrid() = default;
    // Boxes 0 to count - 1; `bounds` holds them all.
    BoxGrid(std::size_t count, const QRectF& bounds, const std::function<QRectF(std::size_t)>& boxOf);

    // The boxes in the cells that `area` touches, each once, in ascending order.
    std::vector<std::uint32_t> near(const QRectF& area) const;

private:
    struct Span {
        int x0, x1, y0, y1;
    };
    // The cells a box touches; none when it lies outside the grid.
    bool span(const QRectF& box, Span& out) const;

    std::vector<std::vector<std::uint32_t>> cells_;
    QRectF grid_;
    std::size_t count_ = 0;
    int columns_ = 0, rows_ = 0;
};

} // namespace drawserver::window

#include "BoxGrid.h"

#include <algorithm>
#include <cmath>

namespace drawserver::window {

BoxGrid::BoxGrid(std::size_t count, const QRectF& bounds, const std::function<QRectF(std::size_t)>& boxOf)
{
    if (count == 0)
        return;
    const double cells = std::max(1.0, double(count) / 4);
    const double aspect = std::max(bounds.width(), 1e-9) / std::max(bounds.height(), 1e-9);
    columns_ = std::clamp(int(std::sqrt(cells * aspect)), 1, 1024);
    rows_ = std::clamp(int(cells / columns_), 1, 1024);
    // A little larger, so that a box on the edge falls inside and a level drawing has a height.
    grid_ = bounds.adjusted(-1e-9, -1e-9, 1e-9, 1e-9);
    cells_.assign(std::size_t(columns_) * std::size_t(rows_), {});
    Span s{};
    for (std::size_t i = 0; i < count; ++i)
        if (span(boxOf(i), s))
            for (int y = s.y0; y <= s.y1; ++y)
                for (int x = s.x0; x <= s.x1; ++x)
                    cells_[std::size_t(y) * std::size_t(columns_) + std::size_t(x)].push_back(std::uint32_t(i));
}

bool BoxGrid::span(const QRectF& box, Span& out) const
{
    if (cells_.empty() || box.right() < grid_.left() || box.left() > grid_.right() || box.bottom() < grid_.top()
        || box.top() > grid_.bottom())
        return false;
    const auto column = [&](double x) {
        return std::clamp(int((x - grid_.left()) / grid_.width() * columns_), 0, columns_ - 1);
    };
    const auto row = [&](double y) {
        return std::clamp(int((y - grid_.top()) / grid_.height() * rows_), 0, rows_ - 1);
    };
    out = {column(box.left()), column(box.right()), row(box.top()), row(box.bottom())};
    return true;
}

std::vector<std::uint32_t> BoxGrid::near(const QRectF& area) const
{
    std::vector<std::uint32_t> found;
    Span s{};
    if (!span(area.normalized(), s))
        return found;
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x) {
            const auto& cell = cells_[std::size_t(y) * std::size_t(columns_) + std::size_t(x)];
            found.insert(found.end(), cell.begin(), cell.end());
        }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace drawserver::window

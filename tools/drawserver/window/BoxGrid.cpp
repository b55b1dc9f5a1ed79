#include "BoxGrid.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace drawserver::window {

BoxGrid::BoxGrid(std::size_t count, const QRectF& bounds, const std::function<QRectF(std::size_t)>& boxOf)
{
    if (count == 0)
        return;
    count_ = count;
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
    // A box in many cells comes up many times: marked by number and read out in order, which a
    // view of most of a large drawing finds quicker than sorting them.
    std::vector<std::uint64_t> seen((count_ + 63) / 64);
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x)
            for (std::uint32_t i : cells_[std::size_t(y) * std::size_t(columns_) + std::size_t(x)])
                seen[i / 64] |= std::uint64_t(1) << (i % 64);
    for (std::size_t w = 0; w < seen.size(); ++w)
        for (std::uint64_t bits = seen[w]; bits; bits &= bits - 1)
            found.push_back(std::uint32_t(w * 64 + std::size_t(std::countr_zero(bits))));
    return found;
}

} // namespace drawserver::window

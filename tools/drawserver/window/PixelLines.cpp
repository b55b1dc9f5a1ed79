#include "PixelLines.h"

#include "Clipping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace drawserver::window {

namespace {

// std::floor is a library call here; coordinates cut to the picture are small enough for this.
template <typename Int>
Int down(double v)
{
    const Int i = Int(v);
    return i - Int(v < double(i));
}

} // namespace

PixelLines::PixelLines(QImage& image, const QRect& clip, const QTransform& toPixels)
    : bits_(image.bits()),
      stride_(image.bytesPerLine()),
      clip_(clip.intersected(image.rect())),
      sx_(toPixels.m11()),
      sy_(toPixels.m22()),
      dx_(toPixels.dx()),
      dy_(toPixels.dy())
{}

bool PixelLines::takes(const QImage& image)
{
    const QImage::Format f = image.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

void PixelLines::lines(QRgb colour, std::span<const QLineF> lines)
{
    for (const QLineF& l : lines)
        line(colour, map(l.p1()), map(l.p2()));
}

void PixelLines::dots(QRgb colour, std::span<const QPointF> dots)
{
    // A dot goes to the pixel nearest to it, as the painter's do (a line's pixels are those it
    // passes through).
    for (const QPointF& d : dots) {
        const QPointF p = map(d) + QPointF(0.5, 0.5);
        if (!(p.x() >= clip_.left() && p.x() < clip_.right() + 1 && p.y() >= clip_.top() && p.y() < clip_.bottom() + 1))
            continue;
        reinterpret_cast<QRgb*>(bits_ + stride_ * int(p.y()))[int(p.x())] = colour;
    }
}

void PixelLines::line(QRgb colour, QPointF a, QPointF b)
{
    if (clip_.isEmpty() || !std::isfinite(a.x() + a.y() + b.x() + b.y()))
        return;
    // A pixel covers [x, x + 1) × [y, y + 1).
    const double left = clip_.left(), right = clip_.right() + 1 - 1e-6;
    const double top = clip_.top(), bottom = clip_.bottom() + 1 - 1e-6;
    const auto in = [&](QPointF p) { return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom; };
    double dx = b.x() - a.x(), dy = b.y() - a.y();
    if (!in(a) || !in(b)) {
        // Cut to the clip (Liang-Barsky), so that a line far longer than the picture costs no
        // more than its part in sight.
        double t0 = 0, t1 = 0;
        if (!clipSegment(a.x(), a.y(), dx, dy, left, top, right, bottom, t0, t1))
            return;
        b = a + QPointF(dx, dy) * t1;
        a = a + QPointF(dx, dy) * t0;
        dx = b.x() - a.x(), dy = b.y() - a.y();
    }
    const int x0 = std::clamp(down<int>(a.x()), clip_.left(), clip_.right());
    const int y0 = std::clamp(down<int>(a.y()), clip_.top(), clip_.bottom());
    const int x1 = std::clamp(down<int>(b.x()), clip_.left(), clip_.right());
    const int y1 = std::clamp(down<int>(b.y()), clip_.top(), clip_.bottom());
    // Along the longer axis pixel by pixel; across it where the line passes each pixel's middle,
    // kept between the ends' pixels.
    const bool flat = std::abs(dx) >= std::abs(dy);
    const int along0 = flat ? x0 : y0, along1 = flat ? x1 : y1;
    const int across0 = flat ? y0 : x0, across1 = flat ? y1 : x1;
    const int lo = std::min(across0, across1), hi = std::max(across0, across1);
    const double slope = flat ? (dx != 0 ? dy / dx : 0) : dx / dy;
    const int step = along1 >= along0 ? 1 : -1;
    const double start = flat ? a.y() + (x0 + 0.5 - a.x()) * slope : a.x() + (y0 + 0.5 - a.y()) * slope;
    // The position across in 1/65536 of a pixel, moved on by a fixed amount a step.
    constexpr double Unit = 65536;
    std::int64_t across = down<std::int64_t>(start * Unit);
    const std::int64_t by = down<std::int64_t>(slope * step * Unit);
    auto* const pixels = reinterpret_cast<QRgb*>(bits_);
    const qsizetype row = stride_ / qsizetype(sizeof(QRgb));
    for (int t = along0;; t += step, across += by) {
        const int c = std::clamp(int(across >> 16), lo, hi);
        pixels[flat ? row * c + t : row * t + c] = colour;
        if (t == along1)
            break;
    }
}

} // namespace drawserver::window

#pragma once

#include <QImage>
#include <QLineF>
#include <QRect>
#include <QTransform>

#include <span>

namespace drawserver::window {

// Lines one pixel wide and dots, unsmoothed, set straight into a picture's pixels: as a painter
// draws them with a pen of width 0 and no antialiasing, without its cost per line, which is most
// of a repaint when a whole large drawing is in view.
class PixelLines {
public:
    // Into `image`, within `clip`; `toPixels` takes the lines' coordinates to the image's and
    // must be a scale and a shift.
    PixelLines(QImage& image, const QRect& clip, const QTransform& toPixels);

    // Whether `image` takes pixels this way: 32 bits to a pixel, opaque colours as they are.
    static bool takes(const QImage& image);

    void lines(QRgb colour, std::span<const QLineF> lines);
    void dots(QRgb colour, std::span<const QPointF> dots);

private:
    void line(QRgb colour, QPointF a, QPointF b);
    QPointF map(const QPointF& p) const { return {p.x() * sx_ + dx_, p.y() * sy_ + dy_}; }

    uchar* bits_;
    qsizetype stride_;
    QRect clip_;
    double sx_, sy_, dx_, dy_;
};

} // namespace drawserver::window

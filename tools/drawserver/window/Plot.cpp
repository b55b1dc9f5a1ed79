/*
 * Writes a drawing to a PNG or PDF file chosen by the path's suffix. Both formats go through the
 * same drawing routine and differ in the device, its size and the dots per millimetre. The result
 * is an empty string on success, otherwise a message for the operator.
 */
#include "Plot.h"

#include "DrawingScene.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace drawserver::window {

namespace {

constexpr double Margin = 0.02; // of the page on each side, around the whole drawing

void draw(QPainter& p, const DrawingScene& scene, const QRectF& device, const PlotRequest& request,
          const SceneStyle& style, QImage* image = nullptr)
{
    p.fillRect(device, style.background);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // An empty drawing leaves a page of plain background, before its extents are asked for.
    if (scene.itemCount() == 0)
        return;
    const QRectF area = request.area.value_or(scene.extents());
    // A requested area is fitted without a margin; only the whole drawing gets one.
    const QTransform toDevice = DrawingScene::fit(area, device, request.area ? 0 : Margin);
    // The device rectangle taken back to drawing coordinates. It can be larger than `area` when
    // the proportions differ.
    const QRectF visible = toDevice.inverted().mapRect(device);
    p.setClipRect(device);
    scene.paint(p, toDevice, visible, style, image);
}

} // namespace

QString plot(const Document& document, const PlotRequest& request)
{
    // Lower case, so that "A.PNG" is accepted; checked before anything is written.
    const QString suffix = QFileInfo(request.path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf"))
        return QStringLiteral("書き出せるのは PNG と PDF です: %1").arg(request.path);
    if (request.pixels.isEmpty() && !request.page)
        return QStringLiteral("大きさがありません");
    const DrawingScene scene(document);
    SceneStyle style;
    style.background = request.dark ? QColor(0x1f, 0x23, 0x28) : QColor(Qt::white);
    style.foreground = request.dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(Qt::black);
    style.lineweights = request.lineweights;
    if (suffix == QLatin1String("png")) {
        QImage image(request.pixels, QImage::Format_RGB32);
        // 96 dots to the inch, about 3.78 to the millimetre.
        style.dotsPerMm = 96 / 25.4;
        {
            // The painter's scope ends before the save, so painting on the image is finished by
            // then.
            QPainter p(&image);
            draw(p, scene, QRectF(QPointF(0, 0), QSizeF(request.pixels)), request, style, &image);
        }
        if (!image.save(request.path, "PNG"))
            return QStringLiteral("書き込めません: %1").arg(request.path);
        return {};
    }
    QPdfWriter pdf(request.path);
    constexpr int Dpi = 96;
    pdf.setResolution(Dpi);
    pdf.setCreator(QStringLiteral("drawserver"));
    if (request.page) {
        pdf.setPageLayout(*request.page);
    } else {
        // Pixels become millimetres at the same 96 dpi: 960 pixels make a page 254 mm wide,
        // without margins.
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(request.pixels) * 25.4 / Dpi, QPageSize::Millimeter),
                                      QPageLayout::Portrait, QMarginsF()));
    }
    style.dotsPerMm = Dpi / 25.4;
    QPainter p;
    if (!p.begin(&pdf))
        return QStringLiteral("書き込めません: %1").arg(request.path);
    // The size comes from the area inside the page margins, where the painter's origin lies, so
    // the rectangle starts at (0,0).
    draw(p, scene, QRectF(QPointF(0, 0), QSizeF(pdf.pageLayout().paintRectPixels(Dpi).size())), request, style);
    p.end();
    return {};
}

} // namespace drawserver::window

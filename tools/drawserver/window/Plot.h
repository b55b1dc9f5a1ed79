#pragma once

#include "model/Document.h"

#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace drawserver::window {

// A picture of a drawing on paper or in a file: PNG or PDF by the file's extension.
struct PlotRequest {
    QString path;
    QSize pixels{1600, 1200};        // of a PNG, and of a PDF's page at 96 dots an inch
    std::optional<QPageLayout> page; // a PDF's paper instead of `pixels`
    bool dark = false;               // a dark background with colour 7 white; else white and black
    bool lineweights = false;
    std::optional<QRectF> area; // the part of the drawing; none: all of it with a small margin
};

// Draws the document as the window does, fitted to the page. Returns an error text, empty on
// success.
QString plot(const Document& document, const PlotRequest& request);

} // namespace drawserver::window

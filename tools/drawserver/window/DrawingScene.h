#pragma once

#include "BoxGrid.h"
#include "model/Document.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

class QPainter;

namespace drawserver::window {

// A text's string as a CAD program shows it: %%c, %%d and %%p as ⌀, ° and ±, %%% as %, and
// %%u / %%o switching underline and overline, whose stretches come back by character index.
struct CadString {
    QString text;
    std::vector<std::pair<int, int>> underlined; // [from, to)
};
CadString cadString(std::u16string_view raw);
// The lines of a multi-line text with its inline codes applied: \P and \N end a line, \~ is a
// blank, \S stacks a fraction as a/b; fonts, heights, colours and the like are taken out.
std::vector<QString> mtextParagraphs(std::u16string_view raw);

// The colour of an index: 1 to 255; 7 is the foreground, which the caller decides.
QColor indexColour(int index, const QColor& foreground);

// How a drawing is drawn.
struct SceneStyle {
    QColor background{0x1f, 0x23, 0x28};
    QColor foreground{0xf0, 0xf0, 0xf0}; // colour 7
    bool lineweights = false;            // shown in pixels at `dotsPerMm`
    double dotsPerMm = 96 / 25.4;
};

// Everything a drawing shows, in the drawing's coordinates, built once and painted at any scale:
// block references placed with their contents, colours and linetypes resolved, texts laid out.
// Painting culls by a grid of cells and leaves out what is smaller than a pixel.
class DrawingScene {
public:
    explicit DrawingScene(const Document& document);
    ~DrawingScene();
    DrawingScene(const DrawingScene&) = delete;
    DrawingScene& operator=(const DrawingScene&) = delete;

    // The box around everything drawn; empty for an empty drawing.
    QRectF extents() const { return extents_; }
    std::size_t itemCount() const;

    // Paints what lies in `visible` (drawing coordinates); `toDevice` takes drawing coordinates
    // to the painter's, y up to y down. `target`, when the painter paints on it, takes the thin
    // lines of a crowded view straight into its pixels.
    void paint(QPainter& painter, const QTransform& toDevice, const QRectF& visible, const SceneStyle& style,
               QImage* target = nullptr) const;
    // A view's picture: the background, and over it what lies in `visible`, smoothed.
    void render(QImage& picture, const QTransform& toDevice, const QRectF& visible, const SceneStyle& style) const;
    // The transform that fits `area` into a device rectangle with a margin of a fraction.
    static QTransform fit(const QRectF& area, const QRectF& device, double margin);

    struct Item;

private:
    void build(const Document& document);

    std::vector<Item> items_;
    // What a repaint reads of every item in sight, apart from the rest of the item and in one
    // block, so that a view of a whole large drawing streams through memory instead of chasing
    // each item's own allocations.
    struct Pen {
        QRgb rgb;
        float lineweight;
        bool foreground;
        bool operator==(const Pen&) const = default;
    };
    struct Brief {
        QRectF box;
        std::uint32_t pen;   // in pens_
        std::uint32_t first; // a line's vertices or a text's bar in vertices_
        std::uint32_t count;
        float height; // a text's capital height
        float period; // a line's linetype pattern, 0 for a solid line
        std::uint8_t kind;
    };
    std::vector<Brief> briefs_;
    std::vector<Pen> pens_;
    std::vector<QPointF> vertices_;
    BoxGrid grid_; // items by where they are
    QRectF extents_;
    double pointSize_ = 0; // $PDSIZE
    int pointMode_ = 0;    // $PDMODE
    QFont font_;
    double capital_ = 1; // the capital height of font_, in its own units
    double descent_ = 0;
};

} // namespace drawserver::window

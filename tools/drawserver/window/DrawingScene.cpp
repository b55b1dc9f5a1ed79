/*
 * Turns a document into a flat list of items once, then paints that list at whatever zoom is asked
 * for. Builder walks the entities and shapes, carries a Context down through nested blocks and
 * pushes items already mapped to drawing coordinates. build() condenses them into briefs, pens and
 * one vertex array, numbered in step with the items, and lays a grid over their boxes. paint()
 * picks what is in view, draws fills, readable texts and outlines at once, and gathers lines and
 * dots in batches that it draws last. The font metrics must be settled before build(), because
 * texts are scaled by them.
 */
#include "DrawingScene.h"

#include "PixelLines.h"

#include "QtStrings.h"
#include "common/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

namespace drawserver::window {

namespace {

// Glyphs are laid out on a font of this many pixels and scaled to the text's height.
constexpr int Em = 100;
// Block references nest no deeper (a file may define a block that holds itself).
constexpr int MaxDepth = 32;
// Hatch lines of one family, at most; a finer pattern is drawn solid.
constexpr int MaxHatchLines = 4000;
// What is smaller than this many pixels either way is drawn as a dot: its shape cannot be told.
constexpr double DotSize = 2;
// Lines of one colour beyond which they are drawn without smoothing.
constexpr std::size_t DenseBatch = 4000;

} // namespace

// One thing to draw, in drawing coordinates and with its appearance resolved, except that a
// foreground colour waits for the style given to paint(). Which members count depends on the kind.
// After build() a line's points lie in the shared vertex array and its own paths are empty.
struct DrawingScene::Item {
    enum class Kind : std::uint8_t { Line, Fill, Text, Point, Outline };
    Kind kind = Kind::Line;
    bool foreground = false; // colour 7, which the background decides
    QRgb rgb = 0;
    float lineweight = 0; // millimetres
    QRectF box;
    // A line, the loops of a fill (inner loops are holes), a box, a text's bar.
    std::vector<QPolygonF> paths;
    std::vector<QLineF> hatch;                         // a hatch's pattern lines
    std::shared_ptr<const std::vector<double>> dashes; // a line's linetype in drawing units
    QString text;
    QTransform glyphs; // from the font's pixels to the drawing
    double height = 0; // a text's capital height in the drawing
};

// --- texts

CadString cadString(std::u16string_view raw)
{
    // Copies the text while turning its %% codes into characters. Underlines are kept as from-to
    // positions in the converted text, since a code such as %%c shrinks three units to one. A %%
    // with nothing after it fails the length test and stays as written.
    CadString out;
    out.text.reserve(qsizetype(raw.size()));
    int underlineFrom = -1;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'%' && i + 2 < raw.size() && raw[i + 1] == u'%') {
            const char16_t code = raw[i + 2];
            i += 2;
            switch (code) {
            case u'c':
            case u'C':
                out.text += QChar(0x2300);
                continue;
            case u'd':
            case u'D':
                out.text += QChar(0x00B0);
                continue;
            case u'p':
            case u'P':
                out.text += QChar(0x00B1);
                continue;
            case u'%':
                out.text += u'%';
                continue;
            case u'u':
            case u'U':
                // The code switches the underline on and off: "%%uAB%%uC" gives "ABC" with the
                // span 0 to 2. One left open is closed at the end of the text.
                if (underlineFrom < 0) {
                    underlineFrom = int(out.text.size());
                } else {
                    out.underlined.emplace_back(underlineFrom, int(out.text.size()));
                    underlineFrom = -1;
                }
                continue;
            case u'o':
            case u'O':
                continue;
            default:
                if (code >= u'0' && code <= u'9') {
                    // %%nnn: a character by its code.
                    int value = 0, digits = 0;
                    // At most three digits are taken, and i is left on the last of them because
                    // the loop steps on by itself: "%%0651" gives "A" for 065 and then a plain
                    // "1".
                    std::size_t k = i;
                    while (k < raw.size() && digits < 3 && raw[k] >= u'0' && raw[k] <= u'9') {
                        value = value * 10 + (raw[k] - u'0');
                        ++k;
                        ++digits;
                    }
                    out.text += QChar(char16_t(value));
                    i = k - 1;
                    continue;
                }
                // Back to the first percent sign, which is copied below; the next turn copies the
                // second, so "%%x" stays as it is.
                i -= 2;
            }
        }
        out.text += QChar(raw[i]);
    }
    if (underlineFrom >= 0)
        out.underlined.emplace_back(underlineFrom, int(out.text.size()));
    return out;
}

std::vector<QString> mtextParagraphs(std::u16string_view raw)
{
    // Starts with one empty line and only adds to it, so the result has a line even for an empty
    // text. multiLine() relies on that when it takes lines.size() - 1.
    std::vector<QString> lines(1);
    const auto skipTo = [&](std::size_t& i, char16_t end) {
        while (i < raw.size() && raw[i] != end)
            ++i;
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i];
        if (c == u'{' || c == u'}')
            continue;
        // Of a CR LF pair only the LF breaks the line; a CR on its own breaks it as well.
        if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n')
            continue;
        if (c == u'\n' || c == u'\r') {
            lines.emplace_back();
            continue;
        }
        if (c != u'\\' || i + 1 >= raw.size()) {
            lines.back() += QChar(c);
            continue;
        }
        const char16_t code = raw[++i];
        switch (code) {
        case u'P':
        case u'N':
        case u'X':
            lines.emplace_back();
            break;
        case u'~':
            lines.back() += u' ';
            break;
        case u'\\':
        case u'{':
        case u'}':
            lines.back() += QChar(code);
            break;
        case u'L':
        case u'l':
        case u'O':
        case u'o':
        case u'K':
        case u'k':
            break;
        case u'S': {
            // A stack up to ';': numerator, then ^ / or #, then denominator.
            const std::size_t from = i + 1;
            // Stops on the semicolon, which the loop's own step then passes; without one, the rest
            // of the text counts as the stack. "\S1^2;" becomes "1/2".
            skipTo(i, u';');
            QString stack = qtext::str(raw.substr(from, i - from));
            stack.replace(u'^', u'/').replace(u'#', u'/');
            lines.back() += stack;
            break;
        }
        case u'f':
        case u'F':
        case u'H':
        case u'h':
        case u'C':
        case u'c':
        case u'T':
        case u't':
        case u'Q':
        case u'q':
        case u'W':
        case u'w':
        case u'A':
        case u'a':
        case u'p':
            // These codes carry a value up to the semicolon, and it is dropped with them:
            // "\H2.5;Ab" leaves "Ab".
            skipTo(i, u';');
            break;
        default:
            // An unknown code: its letter stays, the backslash goes.
            lines.back() += QChar(code);
        }
    }
    // The %% codes are replaced line by line once the backslash codes are gone. Of the answer only
    // the text is kept, so %%u leaves no underline in a paragraph.
    for (QString& line : lines)
        line = cadString(qtext::view(line)).text;
    return lines;
}

QColor indexColour(int index, const QColor& foreground)
{
    static const QRgb basic[10] = {qRgb(0, 0, 0),       qRgb(255, 0, 0),    qRgb(255, 255, 0), qRgb(0, 255, 0),
                                   qRgb(0, 255, 255),   qRgb(0, 0, 255),    qRgb(255, 0, 255), qRgb(255, 255, 255),
                                   qRgb(128, 128, 128), qRgb(192, 192, 192)};
    // Colour 7 and whatever lies outside 1 to 255 take the caller's foreground, so entries 0 and 7
    // of the table are not reached.
    if (index == 7 || index <= 0 || index > 255)
        return foreground;
    if (index < 10)
        return QColor(basic[index]);
    if (index >= 250) {
        const int grey = 51 + (index - 250) * 41;
        return QColor(grey, grey, grey);
    }
    // 24 hues of 15 degrees, each in five values, full and half saturated in turn.
    static const double values[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    // For index 53 the hue is (5 - 1) × 15 = 60 degrees and the shade 3: odd, so half saturated,
    // with values[1] = 0.65. Index 10 starts at hue 0, and 249 ends at 345.
    const int hue = (index / 10 - 1) * 15;
    const int shade = index % 10;
    return QColor::fromHsvF(float(hue) / 360.0f, shade % 2 ? 0.5f : 1.0f, float(values[shade / 2]));
}

namespace {

// --- geometry

QPointF at(const Point& p)
{
    return {p.x, p.y};
}

QTransform toTransform(const Matrix& m)
{
    // Matrix keeps its shift in the last column and QTransform in the last row, so the 2 × 2 part
    // is transposed. Row and column of z drop out, as the scene shows the XY plane.
    return QTransform(m.m[0][0], m.m[1][0], m.m[0][1], m.m[1][1], m.m[0][3], m.m[1][3]);
}

QPolygonF polygonOf(const std::vector<Point>& points, const QTransform& m)
{
    QPolygonF polygon;
    polygon.reserve(qsizetype(points.size()));
    for (const Point& p : points)
        polygon << m.map(at(p));
    return polygon;
}

std::vector<Point> circlePoints(const Point& c, double r)
{
    // A circle is an arc of a full turn, so that shapePoints() flattens both in the same way.
    Shape s;
    s.kind = Shape::Kind::Arc;
    s.center = c;
    s.radius = r;
    s.start = 0;
    s.end = 2 * std::numbers::pi;
    return shapePoints(s);
}

// Dashes along a line from `from` to `to`: `pattern` repeats from `phase` (a distance along the
// line before `from`), dashes positive, gaps negative, dots 0.
void dashLine(QPointF from, QPointF to, const std::vector<double>& pattern, double phase, std::vector<QLineF>& out)
{
    double period = 0;
    for (double d : pattern)
        period += std::abs(d);
    const double length = QLineF(from, to).length();
    if (period <= 0 || length <= 0) {
        out.emplace_back(from, to);
        return;
    }
    const QPointF unit = (to - from) / length;
    // The walk begins at or before the start of the line, less than a period away. fmod keeps the
    // sign of the phase, so a negative phase needs a period taken off. With the pattern 5, -3 and
    // phase 10, s is -2: the first dash is cut to 0 to 3 and the next runs from 6 to 11.
    double s = -std::fmod(phase, period);
    if (s > 0)
        s -= period;
    // Too fine to tell from a solid line at any sensible zoom.
    if (length / period > 20000) {
        out.emplace_back(from, to);
        return;
    }
    // This ends because the period is above 0: every round of the pattern moves s forward by that
    // much.
    for (std::size_t k = 0; s < length; k = (k + 1) % pattern.size()) {
        const double d = pattern[k];
        const double next = s + std::abs(d);
        if (d > 0) {
            const double a = std::max(s, 0.0), b = std::min(next, length);
            if (b > a)
                out.emplace_back(from + unit * a, from + unit * b);
        } else if (d == 0 && s >= 0) {
            out.emplace_back(from + unit * s, from + unit * s);
        }
        s = next;
    }
}

// The stretches of a line inside loops (odd-even): the line is p + t·d, d a unit vector.
std::vector<std::pair<double, double>> inside(const std::vector<QPolygonF>& loops, QPointF p, QPointF d)
{
    // The ends of each edge, the closing edge included, are measured by their signed distance from
    // the line. Where they lie on different sides, the place of the crossing along d is noted.
    // Sorted and taken in pairs, the crossings bound the stretches inside, with holes left out.
    std::vector<double> ts;
    const QPointF n(-d.y(), d.x());
    for (const QPolygonF& loop : loops)
        for (qsizetype i = 0; i < loop.size(); ++i) {
            const QPointF a = loop[i], b = loop[(i + 1) % loop.size()];
            const double da = QPointF::dotProduct(a - p, n), db = QPointF::dotProduct(b - p, n);
            // A distance of 0 counts with the negative side, so a corner on the line where the
            // loop passes through is counted once. Edges along the line drop out here too, which
            // keeps da - db from being 0.
            if ((da > 0) == (db > 0))
                continue;
            const QPointF x = a + (b - a) * (da / (da - db));
            ts.push_back(QPointF::dotProduct(x - p, d));
        }
    std::sort(ts.begin(), ts.end());
    std::vector<std::pair<double, double>> spans;
    for (std::size_t i = 0; i + 1 < ts.size(); i += 2)
        spans.emplace_back(ts[i], ts[i + 1]);
    return spans;
}

// Boxes here may have no width or height (a level line, a point), which QRectF's own union and
// intersection leave out.
QRectF united(const QRectF& a, const QRectF& b, bool first)
{
    // An empty box does not mean there was none before, since a point's box is empty too; so the
    // caller says which is the first. Starting from QRectF() would pull the origin into the
    // result.
    if (first)
        return b;
    // top() holds the smaller y, which is the lower edge here because y points up in the drawing.
    const double l = std::min(a.left(), b.left()), t = std::min(a.top(), b.top());
    return QRectF(l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t);
}

bool overlaps(const QRectF& a, const QRectF& b)
{
    // Edges that merely touch count, so an item exactly on the border of the view is still drawn.
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF boxOf(const std::vector<QPolygonF>& paths)
{
    QRectF box;
    for (std::size_t i = 0; i < paths.size(); ++i)
        box = united(box, paths[i].boundingRect(), i == 0);
    return box;
}

// Whatever a reference passes on to the entities of its block: where they go, and the layer,
// colour, linetype and lineweight of those that take theirs from the block.
struct Context {
    // From the coordinates of the entities at hand straight to the drawing, with all outer blocks
    // included.
    QTransform m;
    std::u16string layer = u"0";
    bool foreground = true;
    QRgb rgb = 0;
    std::u16string linetype;
    // Still negative when style() has resolved it, this gives the default width of 0.25 mm.
    int lineweight = -3;
    bool inBlock = false;
    bool frozen = false; // the reference's layer is frozen: nothing of it shows
    int depth = 0;
};

} // namespace

// --- building

namespace {

// Walks the document once and appends to the items. It keeps references to the document and
// pointers to its layers, so it must not outlive them; build() uses it as a temporary. style()
// settles the appearance of an entity or shape, then line(), textLine() or push() adds what is to
// be drawn.
class Builder {
public:
    Builder(const Document& document, std::vector<DrawingScene::Item>& items, const QFont& font, double capital,
            double descent)
        : doc_(document), d_(document.drawing), items_(items), metrics_(font), capital_(capital), descent_(descent)
    {
        for (const Layer& l : d_.layers)
            layers_[upper(l.name)] = &l;
        for (const Linetype& t : d_.linetypes) {
            double period = 0;
            for (double v : t.pattern)
                period += std::abs(v);
            // A linetype without a real pattern stays out of the table, and entities that name it
            // are drawn solid.
            if (period > 0 && t.pattern.size() >= 2)
                linetypes_[upper(t.name)] = t.pattern;
        }
        ltscale_ = numberVariable(doc_.variables, u"LTSCALE", 1);
        // Put as a negation so that NaN falls back to 1 along with zero and negative values.
        if (!(ltscale_ > 0))
            ltscale_ = 1;
    }

    void all()
    {
        // The default context is the top level, with no transform and no block. Fills and texts
        // are painted in the order of the pushes, so those of the shapes cover those of the
        // entities.
        Context top;
        for (const std::u16string& h : d_.order())
            if (const Entity* e = d_.find(h))
                entity(*e, top);
        for (const Shape& s : d_.shapes)
            shape(s, top);
    }

private:
    using Item = DrawingScene::Item;

    // Layer, colour and linetype of an entity in its context; false when its layer hides it.
    bool style(const std::u16string& layerName, int color, const Appearance& look, const Context& c, Item& item,
               std::u16string* resolvedLayer = nullptr)
    {
        // Inside a block, what lies on layer "0" takes the layer of the reference that draws it;
        // everything else keeps its own.
        const std::u16string& name = c.inBlock && layerName == u"0" ? c.layer : layerName;
        // Written before the test below, because reference() needs the layer even when that layer
        // hides the reference.
        if (resolvedLayer)
            *resolvedLayer = name;
        const auto it = layers_.find(upper(name));
        const Layer* layer = it == layers_.end() ? nullptr : it->second;
        // Flag 1 is a frozen layer, a negative colour one that is switched off. A layer missing
        // from the drawing's list hides nothing.
        if (c.frozen || (layer && ((layer->flags & 1) || layer->color < 0)))
            return false;
        // An RGB value of its own comes first, then 0 for the block's colour, then an index. 256
        // and values out of range ask the layer, whose RGB value again goes before its index;
        // without a layer the colour is 7, the foreground.
        if (look.trueColor >= 0) {
            item.foreground = false;
            item.rgb = QRgb(0xFF000000u | std::uint32_t(look.trueColor));
        } else if (color == 0) {
            item.foreground = c.foreground;
            item.rgb = c.rgb;
        } else {
            int index = color;
            if (color == 256 || color < 0 || color > 256) {
                index = layer ? std::abs(layer->color) : 7;
                if (layer && layer->trueColor >= 0) {
                    item.foreground = false;
                    item.rgb = QRgb(0xFF000000u | std::uint32_t(layer->trueColor));
                    // Marks the colour as settled, so that the step below does not overwrite the
                    // layer's RGB value.
                    index = -1;
                }
            }
            if (index >= 0) {
                item.foreground = index == 7 || index == 0 || index > 255;
                item.rgb = indexColour(index, Qt::white).rgb();
            }
        }
        std::u16string type = upper(look.linetype);
        if (type.empty() || type == u"BYLAYER")
            type = layer ? upper(layer->linetype) : std::u16string();
        else if (type == u"BYBLOCK")
            type = c.linetype;
        if (const auto t = linetypes_.find(type); t != linetypes_.end()) {
            const double scale = ltscale_ * (look.linetypeScale > 0 ? look.linetypeScale : 1);
            // A scaled copy, since the table's pattern serves other entities too. With LTSCALE 2
            // and an entity scale of 0.5 the lengths stay as defined.
            auto dashes = std::make_shared<std::vector<double>>(t->second);
            for (double& v : *dashes)
                v *= scale;
            item.dashes = std::move(dashes);
        }
        // Weights are hundredths of a millimetre: 35 gives 0.35. -1 asks the layer and -2 the
        // block; what is negative after that gets 0.25.
        int weight = look.lineweight;
        if (weight == -1)
            weight = layer ? layer->lineweight : -3;
        else if (weight == -2)
            weight = c.lineweight;
        item.lineweight = weight >= 0 ? float(weight) / 100.0f : 0.25f;
        return true;
    }

    void push(Item item)
    {
        // Texts and points bring their own box. For the rest it is the bounds of the paths, unless
        // the caller has set it, as path() does.
        if (item.box.isNull() && item.kind != Item::Kind::Point && item.kind != Item::Kind::Text)
            item.box = boxOf(item.paths);
        items_.push_back(std::move(item));
    }

    void line(const Item& style, QPolygonF polygon)
    {
        Item item = style;
        item.kind = Item::Kind::Line;
        item.paths = {std::move(polygon)};
        push(std::move(item));
    }

    void entity(const Entity& e, const Context& c)
    {
        // enter() raises the depth at each block. shape() makes the same test, because blocks can
        // nest through either of the two.
        if (c.depth > MaxDepth)
            return;
        Item base;
        std::u16string layer;
        // A reference on a layer switched off still shows what lies on other layers.
        const bool shown = style(e.layer, e.color, e.look, c, base, &layer);
        if (!shown && e.kind != EntityKind::BlockReference)
            return;
        switch (e.kind) {
        case EntityKind::Line:
            line(base, QPolygonF{c.m.map(at(e.start)), c.m.map(at(e.end))});
            break;
        case EntityKind::Circle:
            line(base, polygonOf(circlePoints(e.center, e.radius), c.m));
            break;
        case EntityKind::Polyline:
            polyline(e, c, base);
            break;
        case EntityKind::Text:
        case EntityKind::Attribute:
            singleLine(e, c, base);
            break;
        case EntityKind::MText:
            multiLine(e, c, base);
            break;
        case EntityKind::BlockReference:
            reference(e, c, base, layer);
            break;
        // Draws nothing: what shows is the attributes a reference carries, which reference()
        // draws.
        case EntityKind::AttributeDefinition:
            break;
        }
    }

    void polyline(const Entity& e, const Context& c, const Item& base)
    {
        bool wide = false;
        for (double w : e.widths)
            wide = wide || w > 0;
        if (!wide) {
            QPolygonF points = polygonOf(e.bulges.empty() ? e.vertices : polylinePoints(e), c.m);
            // Straight outlines are closed here by repeating the first vertex; with bulges the
            // points of polylinePoints() are taken as they come.
            if (e.closed && e.bulges.empty() && !points.isEmpty())
                points << points.front();
            line(base, std::move(points));
            return;
        }
        // Each segment a band as wide as its vertex says at either end.
        Item fill = base;
        fill.kind = Item::Kind::Fill;
        const std::size_t n = e.vertices.size();
        const std::size_t segments = e.closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            // The segment goes as a polyline of two vertices, so that its bulge is flattened apart
            // from its neighbours and its own widths can be spread over the points.
            Entity piece;
            piece.vertices = {e.vertices[i], e.vertices[(i + 1) % n]};
            if (i < e.bulges.size())
                piece.bulges = {e.bulges[i], 0};
            const std::vector<Point> points = polylinePoints(piece);
            // Widths come in pairs, start and end of segment i at 2i and 2i + 1; missing ones
            // count as 0. From 0.2 to 0.6 over three points, the middle point gets 0.4, which is
            // 0.2 to either side.
            const double w0 = 2 * i < e.widths.size() ? e.widths[2 * i] : 0;
            const double w1 = 2 * i + 1 < e.widths.size() ? e.widths[2 * i + 1] : 0;
            QPolygonF left, right;
            for (std::size_t k = 0; k < points.size(); ++k) {
                const Point& a = points[k == 0 ? 0 : k - 1];
                const Point& b = points[k == 0 ? 1 : k];
                const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
                const double t = points.size() > 1 ? double(k) / double(points.size() - 1) : 0;
                const double half = (w0 + (w1 - w0) * t) / 2;
                const double nx = len > 0 ? -dy / len * half : 0, ny = len > 0 ? dx / len * half : 0;
                // One side is appended and the other put in front, so that left + right runs up
                // one side and back down the other as a single loop.
                left << c.m.map(QPointF(points[k].x + nx, points[k].y + ny));
                right.prepend(c.m.map(QPointF(points[k].x - nx, points[k].y - ny)));
            }
            fill.paths.push_back(left + right);
        }
        fill.dashes.reset();
        push(std::move(fill));
    }

    // The font's advance of a string in its pixels.
    double advance(const QString& s) const { return metrics_.horizontalAdvance(s); }

    // A line of text: its glyphs from the font's pixels to the text's own coordinates, scaled
    // by `k` (drawing units per pixel) and `widthFactor`, slanted, placed by `transform`.
    void textLine(const Item& base, const CadString& s, double k, double widthFactor, double oblique,
                  const QTransform& transform)
    {
        // Blank text adds nothing, not even its underlines.
        if (s.text.trimmed().isEmpty())
            return;
        Item item = base;
        item.kind = Item::Kind::Text;
        item.text = s.text;
        // The leftmost factor applies first: scaling from pixels, with y turned over because the
        // font's y runs down, then the slant, then the placement. Slanting after the scaling keeps
        // the angle true when widthFactor is not 1.
        item.glyphs =
            QTransform(k * widthFactor, 0, 0, -k, 0, 0) * QTransform(1, 0, std::tan(oblique), 1, 0, 0) * transform;
        // The root of the determinant is the mean scale of the placement, so the height is right
        // inside scaled blocks too. paint() goes by it when it chooses between glyphs and a bar.
        item.height = capital_ * k * std::sqrt(std::abs(transform.determinant()));
        // In font pixels: the baseline is y = 0, capitals reach up to -capital_ and descenders
        // down to descent_.
        const QRectF local(0, -capital_, advance(s.text), capital_ + descent_);
        item.box = item.glyphs.mapRect(local);
        // The bar that stands for it while it is too small to read.
        item.paths = {QPolygonF{item.glyphs.map(QPointF(0, -capital_ / 2)),
                                item.glyphs.map(QPointF(local.width(), -capital_ / 2))}};
        for (const auto& [from, to] : s.underlined) {
            // The advance of the text before each end of the span gives its place in pixels. The
            // underline becomes a line item of its own, solid whatever the linetype, half a
            // descent below the baseline.
            const double x0 = advance(s.text.left(from)), x1 = advance(s.text.left(to));
            Item under = base;
            under.dashes.reset();
            line(under,
                 QPolygonF{item.glyphs.map(QPointF(x0, descent_ / 2)), item.glyphs.map(QPointF(x1, descent_ / 2))});
        }
        push(std::move(item));
    }

    void singleLine(const Entity& e, const Context& c, const Item& base)
    {
        const CadString s = cadString(e.text);
        if (e.height <= 0)
            return;
        double k = e.height / capital_;
        double widthFactor = e.scaleFactor > 0 ? e.scaleFactor : 1;
        const double length = advance(s.text) * k * widthFactor;
        double rotation = e.rotation;
        Point anchor = e.alignment == 0 ? e.insertion : e.alignmentPoint;
        double ox = 0, oy = 0;
        const int a = e.alignment;
        // Codes from 6 on come in threes: left, centre, right. Code 10 gives horizontal (10 - 6) %
        // 3 = 1 and vertical 2, centred both ways. Codes 3, 4 and 5 fit no such scheme and are
        // tested by number below.
        const int horizontal = a <= 5 ? a : (a - 6) % 3;
        const int vertical = a <= 5 ? 0 : a <= 8 ? 3 : a <= 11 ? 2 : 1; // baseline, bottom, middle, top
        if (a == 3 || a == 5) {
            // Aligned and fit run from the first point to the second.
            anchor = e.insertion;
            const double dx = e.alignmentPoint.x - e.insertion.x, dy = e.alignmentPoint.y - e.insertion.y;
            const double span = std::hypot(dx, dy);
            // Without a distance or an advance, size and rotation stay as they are and nothing is
            // divided by 0. Otherwise a text 10 long between points 15 apart is scaled by 1.5: as
            // a whole for code 3, in width alone for code 5.
            if (span > 0 && length > 0) {
                rotation = std::atan2(dy, dx);
                if (a == 3)
                    k *= span / length;
                else
                    widthFactor *= span / length;
            }
        } else {
            if (horizontal == 1 || a == 4)
                ox = -length / 2;
            else if (horizontal == 2)
                ox = -length;
            if (a == 4 || vertical == 2)
                oy = -e.height / 2;
            else if (vertical == 3)
                oy = -e.height;
            else if (vertical == 1)
                oy = descent_ * k;
        }
        // The shift brings the alignment point to the origin, mirroring and rotation then act
        // about it, and the last step moves it to its place. In another order the text would swing
        // away from its anchor.
        QTransform place = QTransform::fromTranslate(ox, oy);
        place *= QTransform::fromScale(e.generation & 2 ? -1 : 1, e.generation & 4 ? -1 : 1);
        place *= QTransform().rotateRadians(rotation);
        place *= QTransform::fromTranslate(anchor.x, anchor.y);
        textLine(base, s, k, widthFactor, e.oblique, place * c.m);
    }

    // Breaks a paragraph where it passes `width` pixels: after a blank, else between wide
    // characters.
    std::vector<QString> wrap(const QString& paragraph, double width) const
    {
        if (width <= 0 || advance(paragraph) <= width)
            return {paragraph};
        std::vector<QString> lines;
        QString rest = paragraph;
        while (!rest.isEmpty() && advance(rest) > width) {
            qsizetype cut = 0;
            qsizetype fits = 1;
            // fits counts the characters that go into the width; cut is the last place among them
            // where a break is allowed, before a blank or before a character from U+2E80 on.
            // Blanks at the break are taken off the next line below.
            for (qsizetype i = 1; i <= rest.size(); ++i) {
                if (advance(rest.left(i)) > width)
                    break;
                fits = i;
                if (i < rest.size() && (rest[i] == u' ' || rest[i].unicode() >= 0x2E80))
                    cut = i;
            }
            // With no such place the line is broken at what fits. fits starts at 1, so even a
            // character wider than the whole width is taken and the loop gets on.
            if (cut == 0 || fits == rest.size())
                cut = fits;
            lines.push_back(rest.left(cut));
            rest = rest.mid(cut);
            while (rest.startsWith(u' '))
                rest.remove(0, 1);
        }
        if (!rest.isEmpty())
            lines.push_back(rest);
        return lines;
    }

    void multiLine(const Entity& e, const Context& c, const Item& base)
    {
        if (e.height <= 0)
            return;
        const double k = e.height / capital_;
        std::vector<QString> lines;
        // wrap() measures in font pixels, so the width is divided by k. The small surplus keeps a
        // line that just fills the width from being broken by rounding. A width of 0 or less turns
        // wrapping off.
        for (const QString& paragraph : mtextParagraphs(e.text))
            for (QString& l : wrap(paragraph, e.width > 0 ? e.width / k * 1.0001 : 0))
                lines.push_back(std::move(l));
        const double spacing = e.height * 5.0 / 3.0 * (e.lineSpacing > 0 ? e.lineSpacing : 1);
        const double total = e.height + spacing * double(lines.size() - 1);
        // 1 to 9 runs row by row from the top left. With height 3, line spacing 1 and three lines,
        // spacing is 5 and total 13; attachment 5 then puts top at 6.5 and the baselines at 3.5,
        // -1.5 and -6.5.
        const int attach = std::clamp(e.attachment, 1, 9);
        const int column = (attach - 1) % 3, row = (attach - 1) / 3;
        const double top = row == 0 ? 0 : row == 1 ? total / 2 : total; // of the first line's capitals
        QTransform place = QTransform().rotateRadians(e.rotation);
        place *= QTransform::fromTranslate(e.insertion.x, e.insertion.y);
        place *= c.m;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double length = advance(lines[i]) * k;
            const double x = column == 0 ? 0 : column == 1 ? -length / 2 : -length;
            const double y = top - e.height - spacing * double(i);
            textLine(base, CadString{lines[i], {}}, k, 1, 0, QTransform::fromTranslate(x, y) * place);
        }
    }

    void reference(const Entity& e, const Context& c, const Item& base, const std::u16string& layer)
    {
        const BlockDefinition* definition = d_.block(e.blockName);
        Context inner = enter(c, base, layer);
        const auto it = layers_.find(upper(layer));
        // Only the frozen state goes down, and it stays set in deeper blocks. A layer merely
        // switched off leaves the block's entities to the test of their own layers.
        inner.frozen = c.frozen || (it != layers_.end() && (it->second->flags & 1));
        std::u16string type = upper(e.look.linetype);
        inner.linetype = type == u"BYBLOCK" ? c.linetype : type;
        inner.lineweight = e.look.lineweight == -2 ? c.lineweight : e.look.lineweight;
        if (definition) {
            const QTransform own = toTransform(d_.blockTransform(e));
            const double cs = std::cos(e.rotation), sn = std::sin(e.rotation);
            // Counts below 1 stand for a single copy. The offset is turned with the reference but
            // added after its own transform, so the block's scale does not stretch it: a column
            // spacing of 10 at 90 degrees puts the second column at (0, 10).
            for (int row = 0; row < std::max(1, e.rows); ++row)
                for (int col = 0; col < std::max(1, e.columns); ++col) {
                    const double a = col * e.columnSpacing, b = row * e.rowSpacing;
                    inner.m = own * QTransform::fromTranslate(a * cs - b * sn, a * sn + b * cs) * c.m;
                    block(*definition, inner);
                }
        }
        // Attributes get the outer context, because their points lie in the coordinates around the
        // reference, not in those of the block. They are drawn even when the block is not found.
        for (const std::u16string& h : e.attributes)
            if (const Entity* attribute = d_.find(h))
                entity(*attribute, c);
    }

    // The context inside a block drawn by something of `layer` and the colour of `base`.
    static Context enter(const Context& c, const Item& base, const std::u16string& layer)
    {
        // The copy keeps the transform: reference() then replaces it for each copy of the block,
        // while a block shape draws with the one it stands in.
        Context inner = c;
        inner.layer = layer;
        inner.foreground = base.foreground;
        inner.rgb = base.rgb;
        inner.inBlock = true;
        inner.depth = c.depth + 1;
        return inner;
    }

    void block(const BlockDefinition& definition, const Context& inner)
    {
        for (const std::u16string& h : definition.entities)
            if (const Entity* child = d_.find(h))
                entity(*child, inner);
        if (d_.blockShapes)
            if (const auto it = d_.blockShapes->find(upper(definition.name)); it != d_.blockShapes->cend())
                for (const Shape& s : it->second)
                    shape(s, inner);
    }

    void shape(const Shape& s, const Context& c)
    {
        if (c.depth > MaxDepth)
            return;
        Item base;
        std::u16string layer;
        if (!style(s.layer, s.color, s.look, c, base, &layer))
            return;
        switch (s.kind) {
        case Shape::Kind::Arc:
        case Shape::Kind::Ellipse:
            line(base, polygonOf(shapePoints(s), c.m));
            break;
        case Shape::Kind::Path:
            path(s, c, base);
            break;
        case Shape::Kind::Point: {
            Item item = base;
            item.kind = Item::Kind::Point;
            const QPointF p = c.m.map(at(s.center));
            item.paths = {QPolygonF{p}};
            item.box = QRectF(p, p);
            push(std::move(item));
            break;
        }
        case Shape::Kind::Block:
            if (const BlockDefinition* definition = d_.block(s.blockName)) {
                // The block's entities are drawn in the coordinates of the shape itself, with no
                // transform in between. When there is no such block, the shape's outlines and
                // label stand in for it.
                block(*definition, enter(c, base, layer));
            } else {
                for (const auto& points : s.paths)
                    if (points.size() >= 2)
                        line(base, polygonOf(points, c.m));
                label(s, c, base);
            }
            break;
        case Shape::Kind::Label:
            label(s, c, base);
            break;
        case Shape::Kind::Box: {
            Item item = base;
            item.kind = Item::Kind::Outline;
            item.dashes.reset();
            item.paths = {polygonOf(shapePoints(s), c.m)};
            push(std::move(item));
            break;
        }
        }
    }

    // A text centred on the shape's centre.
    void label(const Shape& s, const Context& c, const Item& base)
    {
        if (s.text.empty() || s.height <= 0)
            return;
        const CadString text = cadString(s.text);
        const double k = s.height / capital_;
        const QTransform place =
            QTransform::fromTranslate(s.center.x - advance(text.text) * k / 2, s.center.y - s.height / 2) * c.m;
        Item item = base;
        item.dashes.reset();
        textLine(item, text, k, 1, 0, place);
    }

    void path(const Shape& s, const Context& c, const Item& base)
    {
        std::vector<QPolygonF> loops;
        for (const auto& points : s.paths)
            loops.push_back(polygonOf(points, c.m));
        if (!s.filled) {
            for (QPolygonF& l : loops)
                line(base, std::move(l));
            if (!s.text.empty())
                label(s, c, base);
            return;
        }
        Item item = base;
        item.kind = Item::Kind::Fill;
        item.dashes.reset();
        item.paths = std::move(loops);
        // Measured before the loops of a pattern are cleared below, or push() would have no paths
        // to take the box from.
        item.box = boxOf(item.paths);
        bool solid = s.pattern.empty();
        // One family with too many lines makes the whole hatch solid, and the lines gathered from
        // the families before it are thrown away.
        for (const Shape::PatternLine& family : s.pattern)
            if (!hatch(family, c.m, item)) {
                solid = true;
                item.hatch.clear();
                break;
            }
        // From here an item has either hatch lines or loops, and paint() tells them apart by
        // whether hatch is empty. A pattern that leaves no line inside the loops gives no item.
        if (solid)
            item.hatch.clear();
        else if (item.hatch.empty())
            return;
        if (!solid)
            item.paths.clear();
        push(std::move(item));
    }

    // The lines of one pattern family inside the fill's loops; false when there would be too
    // many to draw.
    bool hatch(const Shape::PatternLine& family, const QTransform& m, Item& item)
    {
        const QPointF origin = m.map(at(family.origin));
        // Direction and offset are mapped as differences of two points, so the shift of m drops
        // out while rotation, scale and mirroring count. The direction is brought back to length 1
        // because inside() measures distances along it.
        const QLineF turned = m.map(QLineF(QPointF(0, 0), QPointF(std::cos(family.angle), std::sin(family.angle))));
        const QPointF d = (turned.p2() - turned.p1()) / std::max(turned.length(), 1e-300);
        const QPointF offset = m.map(at(family.offset)) - m.map(QPointF(0, 0));
        const QPointF n(-d.y(), d.x());
        const double spacing = QPointF::dotProduct(offset, n);
        // The signed distance from one line to the next. An offset along the lines would make it 0
        // and be divided by below, so such a family adds nothing.
        if (std::abs(spacing) < 1e-12)
            return true;
        double lo = 1e300, hi = -1e300;
        for (const QPolygonF& loop : item.paths)
            for (const QPointF& p : loop) {
                const double t = QPointF::dotProduct(p - origin, n);
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
        // The numbers of the lines that can meet the loops. Loops reaching from 0 to 10 across the
        // lines with a spacing of 3 give 0 to 3. With a spacing of -3 the quotients change places,
        // hence min and max, and the range is -3 to 0.
        const double first = std::ceil(std::min(lo / spacing, hi / spacing));
        const double last = std::floor(std::max(lo / spacing, hi / spacing));
        if (last - first > MaxHatchLines)
            return false;
        std::vector<double> dashes = family.dashes;
        for (double kk = first; kk <= last; ++kk) {
            const QPointF base = origin + offset * kk;
            for (const auto& [t0, t1] : inside(item.paths, base, d)) {
                if (dashes.empty()) {
                    item.hatch.emplace_back(base + d * t0, base + d * t1);
                    continue;
                }
                // The phase is the distance from the line's base point and may be negative.
                // Counted from there, the dashes on both sides of a hole stay in step.
                dashLine(base + d * t0, base + d * t1, dashes, t0, item.hatch);
            }
        }
        return true;
    }

    const Document& doc_;
    const Drawing& d_;
    std::vector<Item>& items_;
    QFontMetricsF metrics_;
    double capital_;
    double descent_;
    double ltscale_ = 1;
    std::unordered_map<std::u16string, const Layer*> layers_;
    std::unordered_map<std::u16string, std::vector<double>> linetypes_;
};

} // namespace

DrawingScene::DrawingScene(const Document& document) : font_(ordanex::gothicFont(Em))
{
    // Latin letters proportional, as a CAD program's text fonts have them; the rest from the
    // Japanese face.
    font_.setFamilies(ordanex::installedFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")})
                      + font_.families());
    font_.setStyleHint(QFont::SansSerif);
    const QFontMetricsF metrics(font_);
    // Text heights are divided by this, so it must be above 0; a font that reports no capital
    // height gets a share of its ascent instead.
    capital_ = metrics.capHeight() > 0 ? metrics.capHeight() : metrics.ascent() * 0.7;
    descent_ = metrics.descent();
    build(document);
}

// Defined here because Item is complete only here, and destroying the items needs the whole type.
DrawingScene::~DrawingScene() = default;

std::size_t DrawingScene::itemCount() const
{
    return items_.size();
}

void DrawingScene::build(const Document& document)
{
    pointMode_ = int(numberVariable(document.variables, u"PDMODE", 0));
    pointSize_ = numberVariable(document.variables, u"PDSIZE", 0);
    // Fills the items. What follows adds one brief for each without reordering them, so one number
    // stands for both.
    Builder(document, items_, font_, capital_, descent_).all();
    briefs_.reserve(items_.size());
    std::unordered_map<std::uint64_t, std::uint32_t> pens;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        extents_ = united(extents_, item.box, i == 0);
        const Pen pen{item.rgb, item.lineweight, item.foreground};
        // The colour takes the upper half and the bits of the lineweight the lower. The foreground
        // flag uses the float's sign bit, which is free because style() gives no negative weight.
        const std::uint64_t key = (std::uint64_t(item.rgb) << 32) ^ std::bit_cast<std::uint32_t>(item.lineweight)
            ^ (item.foreground ? 1ull << 31 : 0);
        auto [at, added] = pens.try_emplace(key, std::uint32_t(pens_.size()));
        if (added || !(pens_[at->second] == pen)) {
            at->second = std::uint32_t(pens_.size());
            pens_.push_back(pen);
        }
        Brief brief{item.box,           at->second, std::uint32_t(vertices_.size()), 0,
                    float(item.height), 0,          std::uint8_t(item.kind)};
        // A line's vertices and a text's bar move here; the rest stays with the item.
        if ((item.kind == Item::Kind::Line || item.kind == Item::Kind::Text) && !item.paths.empty()) {
            // The brief took the array's length as its start just above, so the points may be
            // appended only now.
            vertices_.insert(vertices_.end(), item.paths.front().cbegin(), item.paths.front().cend());
            brief.count = std::uint32_t(item.paths.front().size());
            // Swapping gives the memory back, where clear() would keep it.
            if (item.kind == Item::Kind::Line)
                std::vector<QPolygonF>().swap(item.paths);
        }
        // The length of one round of the pattern, 0 for a solid line. paint() can then judge how
        // fine the dashes are without reading the item.
        if (item.dashes)
            for (double v : *item.dashes)
                brief.period += float(std::abs(v));
        briefs_.push_back(brief);
    }
    // Comes last, since the grid needs the full extents and the box of each brief. It calls the
    // function only while it is being built.
    grid_ = BoxGrid(briefs_.size(), extents_, [&](std::size_t i) { return briefs_[i].box; });
}

QTransform DrawingScene::fit(const QRectF& area, const QRectF& device, double margin)
{
    // The lower limit lets a drawing without width or height through the division. The smaller
    // scale wins so that both sides fit: 100 × 50 on 1000 × 1000 pixels with a margin of 0.05
    // gives min(9, 18) = 9. It is negative for y because pixels count downward.
    const double w = std::max(area.width(), 1e-9), h = std::max(area.height(), 1e-9);
    const double scale = std::min(device.width() * (1 - 2 * margin) / w, device.height() * (1 - 2 * margin) / h);
    const QPointF c = area.center();
    return QTransform(scale, 0, 0, -scale, device.center().x() - c.x() * scale, device.center().y() + c.y() * scale);
}

void DrawingScene::render(QImage& picture, const QTransform& toDevice, const QRectF& visible,
                          const SceneStyle& style) const
{
    picture.fill(style.background);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Handing over the picture as well lets paint() write dense batches straight into its pixels.
    paint(p, toDevice, visible, style, &picture);
}

void DrawingScene::paint(QPainter& p, const QTransform& toDevice, const QRectF& visible, const SceneStyle& style,
                         QImage* target) const
{
    if (items_.empty())
        return;
    const double scale = std::sqrt(std::abs(toDevice.determinant())); // pixels per drawing unit
    // Which items to look at: all of them when the view holds the whole drawing.
    std::vector<std::uint32_t> chosen;
    const bool everything = visible.left() <= extents_.left() && visible.right() >= extents_.right()
        && visible.top() <= extents_.top() && visible.bottom() >= extents_.bottom();
    if (!everything) {
        chosen = grid_.near(visible);
        // The grid names whatever shares a cell with the view; the box itself decides. The numbers
        // stay ascending, so fills and texts cover each other as they do in a view of the whole
        // drawing.
        std::erase_if(chosen, [&](std::uint32_t i) { return !overlaps(briefs_[i].box, visible); });
    }
    const std::size_t count = everything ? items_.size() : chosen.size();

    // Lines go in batches by colour and width, drawn after the fills and texts.
    struct Batch {
        QRgb colour;
        double width;
        std::vector<QLineF> lines;
        std::vector<QPointF> dots;
        std::vector<bool> dotted; // by pixel: a dot is there already
    };
    // Limits the map that keeps a pixel from getting the same dot twice: at most 8192 × 8192 bits,
    // or 8 MiB, for a batch, however large the view.
    const QRect pixels = toDevice.mapRect(visible).toAlignedRect().intersected(QRect(-4096, -4096, 8192, 8192));
    std::vector<Batch> batches;
    // Finds a batch by its exact colour and width, or adds one. The reference holds until the next
    // batch is added, when the list may move.
    const auto batchFor = [&](const QColor& shade, double width) -> Batch& {
        const QRgb colour = shade.rgba();
        for (Batch& b : batches)
            if (b.colour == colour && b.width == width)
                return b;
        batches.push_back({colour, width, {}, {}, {}});
        // Growing a list of many lines step by step costs as much as drawing them.
        batches.back().lines.reserve(std::min(count, std::size_t(1) << 16));
        return batches.back();
    };
    const auto colourOf = [&](const Pen& pen) { return pen.foreground ? style.foreground : QColor::fromRgb(pen.rgb); };
    // Most items share a few pens: each pen finds its batch once.
    std::vector<std::uint32_t> batchOfPen(pens_.size(), UINT32_MAX);
    const auto penBatch = [&](std::uint32_t pen) -> Batch& {
        std::uint32_t& b = batchOfPen[pen];
        if (b == UINT32_MAX) {
            const Pen& p = pens_[pen];
            // 0 is a hairline, one pixel wide at any scale. With lineweights on, 0.5 mm at 4 dots
            // to the millimetre is 2 pixels, and thinner lines still get one.
            const double width =
                style.lineweights ? std::max(1.0, std::round(double(p.lineweight) * style.dotsPerMm)) : 0.0;
            b = std::uint32_t(&batchFor(colourOf(p), width) - batches.data());
        }
        return batches[b];
    };
    // The view's transform is a scale and a shift: mapped by hand, it is most of a repaint.
    const bool plain = toDevice.type() <= QTransform::TxScale;
    const double sx = toDevice.m11(), sy = toDevice.m22(), tx = toDevice.dx(), ty = toDevice.dy();
    const auto map = [&](const QPointF& q) {
        return plain ? QPointF(q.x() * sx + tx, q.y() * sy + ty) : toDevice.map(q);
    };
    // A positive size is in drawing units, a negative one a percentage of the view's height, and 0
    // stands for 5 percent: -10 in a view 200 high gives 20.
    const double pointSize =
        pointSize_ > 0 ? pointSize_ : visible.height() * (pointSize_ < 0 ? -pointSize_ / 100 : 0.05);
    std::vector<QLineF> dashed;
    p.save();
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t index = everything ? n : chosen[n];
        // Dots and plain lines are drawn from the briefs alone; only the rest reads its item.
        const Brief& brief = briefs_[index];
        const auto kind = Item::Kind(brief.kind);
        const double wide = plain ? brief.box.width() * std::abs(sx) : toDevice.mapRect(brief.box).width();
        const double high = plain ? brief.box.height() * std::abs(sy) : toDevice.mapRect(brief.box).height();
        // Points are left out: their box has no size at any zoom, and their mark is drawn by the
        // point mode.
        if (kind != Item::Kind::Point && wide < DotSize && high < DotSize) {
            // What is below a pixel or two is a dot: its shape cannot be told.
            Batch& b = penBatch(brief.pen);
            const QPointF at = map(brief.box.center());
            const int x = int(at.x()) - pixels.left(), y = int(at.y()) - pixels.top();
            // The map is made at a batch's first dot. Dots outside its area are added without a
            // check for doubles.
            if (x >= 0 && y >= 0 && x < pixels.width() && y < pixels.height()) {
                // Many small things share a pixel: one dot is enough.
                if (b.dotted.empty())
                    b.dotted.resize(std::size_t(pixels.width()) * std::size_t(pixels.height()));
                const std::size_t k = std::size_t(y) * std::size_t(pixels.width()) + std::size_t(x);
                if (b.dotted[k])
                    continue;
                b.dotted[k] = true;
            }
            b.dots.push_back(at);
            continue;
        }
        const QPointF* vertex = vertices_.data() + brief.first;
        // A pattern finer than a few pixels looks like a solid line.
        if (kind == Item::Kind::Line && brief.period * scale < 4) {
            if (brief.count == 0)
                continue;
            Batch& b = penBatch(brief.pen);
            // Vertices within a pixel of the last one drawn add nothing.
            QPointF from = map(vertex[0]);
            for (std::uint32_t i = 1; i < brief.count; ++i) {
                const QPointF to = map(vertex[i]);
                const QPointF d = to - from;
                // The start stays at the last vertex drawn, so small steps add up until they reach
                // a pixel. The last vertex is drawn in any case, or the line would end short.
                if (d.x() * d.x() + d.y() * d.y() < 1 && i + 1 < brief.count)
                    continue;
                b.lines.emplace_back(from, to);
                from = to;
            }
            continue;
        }
        const Pen& pen = pens_[brief.pen];
        if (kind == Item::Kind::Text && brief.height * scale < 3 && brief.count == 2) {
            // Too small to read: a bar where it stands, as thick as the text is high, of thin
            // lines side by side, which cost a fraction of one thick line.
            Batch& b = batchFor(colourOf(pen), 0);
            const QPointF from = map(vertex[0]), to = map(vertex[1]);
            const QLineF along(from, to);
            const QPointF across = along.length() > 0 ? QPointF(-along.dy(), along.dx()) / along.length() : QPointF();
            // The lines lie one pixel apart about the middle: a height of 2.6 pixels rounds to 3,
            // with shifts of -1, 0 and 1.
            const int thick = std::max(1, int(std::lround(brief.height * scale)));
            for (int k = 0; k < thick; ++k) {
                const QPointF shift = across * (k - (thick - 1) / 2.0);
                b.lines.emplace_back(from + shift, to + shift);
            }
            continue;
        }
        const Item& item = items_[index];
        switch (kind) {
        case Item::Kind::Line: {
            Batch& b = penBatch(brief.pen);
            dashed.clear();
            // The distance covered so far is the phase of the next segment, so the pattern runs on
            // around corners. Dashes are laid out in drawing units and mapped to pixels
            // afterwards.
            double along = 0;
            for (std::uint32_t i = 0; i + 1 < brief.count; ++i) {
                dashLine(vertex[i], vertex[i + 1], *item.dashes, along, dashed);
                along += QLineF(vertex[i], vertex[i + 1]).length();
            }
            for (const QLineF& l : dashed)
                b.lines.push_back(toDevice.map(l));
            break;
        }
        case Item::Kind::Fill: {
            if (!item.hatch.empty()) {
                Batch& b = batchFor(colourOf(pen), 0);
                for (const QLineF& l : item.hatch)
                    b.lines.push_back(toDevice.map(l));
                break;
            }
            QPainterPath path;
            // Inner loops stay open as holes, which works only with all loops in one path.
            path.setFillRule(Qt::OddEvenFill);
            for (const QPolygonF& loop : item.paths)
                path.addPolygon(toDevice.map(loop));
            p.setPen(Qt::NoPen);
            p.setBrush(colourOf(pen));
            p.drawPath(path);
            break;
        }
        case Item::Kind::Text:
            // The glyphs keep the font's fixed size and the transform scales them. It has to be
            // reset afterwards, because the other cases draw in pixels.
            p.setTransform(item.glyphs * toDevice);
            p.setFont(font_);
            p.setPen(colourOf(pen));
            p.drawText(QPointF(0, 0), item.text);
            p.resetTransform();
            break;
        case Item::Kind::Point: {
            Batch& b = batchFor(colourOf(pen), 0);
            const QPointF c = toDevice.map(item.paths.front().front());
            // At least a pixel, so that a mark does not vanish when the view is far out.
            const double r = std::max(pointSize * scale / 2, 1.0);
            // The low three bits choose the mark; 32 adds a circle and 64 a square, so 34 is a
            // plus sign in a circle.
            const int mode = pointMode_ & 7;
            if (mode == 0)
                b.dots.push_back(c);
            else if (mode == 2)
                b.lines.insert(
                    b.lines.end(),
                    {QLineF(c.x() - r, c.y(), c.x() + r, c.y()), QLineF(c.x(), c.y() - r, c.x(), c.y() + r)});
            else if (mode == 3)
                b.lines.insert(b.lines.end(),
                               {QLineF(c.x() - r, c.y() - r, c.x() + r, c.y() + r),
                                QLineF(c.x() - r, c.y() + r, c.x() + r, c.y() - r)});
            else if (mode == 4)
                b.lines.emplace_back(c, QPointF(c.x(), c.y() - r));
            if (pointMode_ & 32) {
                p.setPen(QPen(colourOf(pen), 0));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(c, r, r);
            }
            if (pointMode_ & 64) {
                p.setPen(QPen(colourOf(pen), 0));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
            }
            break;
        }
        case Item::Kind::Outline:
            p.setPen(QPen(colourOf(pen).darker(150), 0, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(toDevice.map(item.paths.front()));
            break;
        }
    }
    // The painter's transform is its device's own now (none, or the pixel ratio's scale).
    std::optional<PixelLines> direct;
    // Writing pixels directly calls for a painter that really draws on this picture, a format
    // PixelLines takes, and no rotation on the way to the device. The painter's clip has no hold
    // on such writes, so it is handed over in device pixels.
    if (target && p.device() == target && PixelLines::takes(*target)
        && p.deviceTransform().type() <= QTransform::TxScale) {
        const QRect clip =
            p.hasClipping() ? p.deviceTransform().mapRect(p.clipBoundingRect()).toAlignedRect() : target->rect();
        direct.emplace(*target, clip, p.deviceTransform());
    }
    for (const Batch& b : batches) {
        // Only large batches of opaque hairlines go this way; the painter draws the rest.
        if (direct && b.width == 0 && qAlpha(b.colour) == 255 && b.lines.size() + b.dots.size() >= DenseBatch) {
            direct->lines(b.colour, b.lines);
            direct->dots(b.colour, b.dots);
            continue;
        }
        QPen pen(QColor::fromRgba(b.colour), b.width);
        // The segments of a line are drawn one by one, and round ends close the notches between
        // wide ones at corners.
        pen.setCapStyle(b.width > 1 ? Qt::RoundCap : Qt::SquareCap);
        p.setPen(pen);
        // So many lines are each a few pixels long: smoothing them shows nothing but costs most
        // of the repaint.
        p.setRenderHint(QPainter::Antialiasing, b.lines.size() + b.dots.size() < DenseBatch);
        if (!b.lines.empty())
            p.drawLines(b.lines.data(), int(b.lines.size()));
        if (!b.dots.empty())
            p.drawPoints(b.dots.data(), int(b.dots.size()));
    }
    p.restore();
}

} // namespace drawserver::window

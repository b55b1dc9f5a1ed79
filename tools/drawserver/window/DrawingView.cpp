/*
 * Shows the open drawing in a widget and turns mouse and key events into answers to the pending
 * prompt. centre_ and scale_ hold the mapping between drawing and widget: toScreen, toWorld and
 * toDevice all derive from them, and panning and zooming work by changing them. Cursor moves go
 * through track, which works out the hover, the snap and the position it reports; left presses go
 * through click, which answers input_ or gathers entities. A change of prompt clears the gathering
 * through restart. Painting keeps the drawing as a picture and lays the marks over it, so a cursor
 * move need not render the drawing again.
 */
#include "DrawingView.h"

#include "QtStrings.h"
#include "WindowInput.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace drawserver::window {

namespace {

// Both radii are divided by scale_ before use, so their reach on screen is the same at any zoom:
// at scale 2, 5 pixels are 2.5 drawing units.
constexpr double PickRadius = 5;  // pixels
constexpr double SnapRadius = 10; // pixels
constexpr double DragDistance = 4;
const QColor Hover(0xff, 0xa0, 0x30);
const QColor Gathered(0x60, 0xa0, 0xff);
const QColor SnapColour(0xff, 0xe0, 0x40);

PickAnswer answerOf(PickAnswer::Kind kind)
{
    PickAnswer a;
    a.kind = kind;
    return a;
}

} // namespace

DrawingView::DrawingView(Session& session, WindowInput& input, QWidget* parent)
    : QWidget(parent), session_(session), input_(input)
{
    setObjectName(QStringLiteral("drawingView"));
    setAccessibleName(QStringLiteral("図面"));
    // Without tracking, Qt sends moves only while a button is held, and hover and snap would not
    // follow the cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then leaves the background unpainted, so paintEvent has to cover the whole widget; the
    // picture does that, with or without a document.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    connect(&input_, &WindowInput::pendingChanged, this, &DrawingView::restart);
}

const Drawing* DrawingView::drawing() const
{
    const auto& document = session_.document();
    return document ? &document->drawing : nullptr;
}

// The centre lands in the middle of the widget and y is turned over. In a 900 by 600 view centred
// on (100, 50) at scale 2, the point (110, 60) comes out at (470, 280). toWorld is the exact
// inverse and divides by scale_, which therefore must not become zero.
QPointF DrawingView::toScreen(const Point& p) const
{
    return {width() / 2.0 + (p.x - centre_.x) * scale_, height() / 2.0 - (p.y - centre_.y) * scale_};
}

Point DrawingView::toWorld(QPointF p) const
{
    return {centre_.x + (p.x() - width() / 2.0) / scale_, centre_.y - (p.y() - height() / 2.0) / scale_, 0};
}

double DrawingView::tolerance() const
{
    return PickRadius / scale_;
}

// forDocument notices only another document, not an edit within the same one, so the scene and the
// pick index have to be dropped here. The picture goes as well, since its size and transform would
// still match.
void DrawingView::drawingChanged()
{
    scene_.reset();
    picks_.reset();
    picture_ = QImage();
    update();
}

// Lineweights belong to the style handed over at rendering, so the scene can stay and only the
// picture is made again.
void DrawingView::setLineweights(bool shown)
{
    style_.lineweights = shown;
    picture_ = QImage();
    update();
}

namespace {

// What a view builds for the open document, built anew for another one; null without one.
template <typename Built, typename Make>
const Built* forDocument(const Session& session, std::unique_ptr<Built>& built, const Document*& builtFor, Make make)
{
    const auto& document = session.document();
    if (!document) {
        built.reset();
        return nullptr;
    }
    // An empty `built` counts as well as another address: that is how a reset in drawingChanged
    // leads to a rebuild while the document stays the same.
    if (!built || builtFor != document.get()) {
        built = make(*document);
        builtFor = document.get();
    }
    return built.get();
}

} // namespace

const DrawingScene* DrawingView::scene()
{
    return forDocument(session_, scene_, sceneDocument_, [this](const Document& d) {
        // A new scene needs a new picture even at the same size and transform. paintEvent
        // therefore calls scene() before it checks whether the picture can be reused.
        picture_ = QImage();
        return std::make_unique<DrawingScene>(d);
    });
}

const PickIndex* DrawingView::picks()
{
    return forDocument(session_, picks_, picksDocument_,
                       [](const Document& d) { return std::make_unique<PickIndex>(d.drawing); });
}

// The same mapping as toScreen, written as a matrix: x' = scale * x + dx and y' = -scale * y + dy.
// The two have to change together, or the marks would no longer lie on the drawing under them.
QTransform DrawingView::toDevice() const
{
    return QTransform(scale_, 0, 0, -scale_, width() / 2.0 - centre_.x * scale_, height() / 2.0 + centre_.y * scale_);
}

// Takes the bottom left and top right corners of the widget, as y grows upwards in the drawing.
QRectF DrawingView::visibleArea() const
{
    const Point a = toWorld(QPointF(0, height())), b = toWorld(QPointF(width(), 0));
    return QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
}

// Fits the drawing into nine tenths of the view, the tighter direction deciding: 400 by 100 units
// in a 900 by 600 view give min(810 / 400, 540 / 100) = 2.025. It also turns following on, so
// later resizes fit again until a pan or the wheel turns it off.
void DrawingView::zoomExtents()
{
    followExtents_ = true;
    const DrawingScene* s = scene();
    if (!s || s->itemCount() == 0) {
        centre_ = {};
        scale_ = 2;
        update();
        return;
    }
    const QRectF all = s->extents();
    centre_ = {all.center().x(), all.center().y(), 0};
    // A single point or a straight horizontal or vertical line has no width or no height; the
    // floor keeps the division below from being by zero.
    const double w = std::max(all.width(), 1e-6), h = std::max(all.height(), 1e-6);
    scale_ = std::min(std::max(width(), 1) * 0.9 / w, std::max(height(), 1) * 0.9 / h);
    if (!std::isfinite(scale_) || scale_ <= 0)
        scale_ = 1;
    update();
}

void DrawingView::resizeEvent(QResizeEvent*)
{
    if (followExtents_)
        zoomExtents();
}

// Empty in, empty out, and a handle that pickTarget throws on gives an empty one too, so callers
// need only test for empty and a cursor move never fails on it.
QString DrawingView::shownFor(const QString& handle) const
{
    const Drawing* d = drawing();
    const PickRequest* r = input_.pending();
    if (!d || handle.isEmpty())
        return {};
    try {
        return qtext::str(d->pickTarget(qtext::view(handle), r && r->kind == PickKind::SubEntity).handle);
    } catch (...) {
        return {};
    }
}

// Runs when the pending prompt changes. Entities gathered and a rectangle begun for one prompt
// must not reach the next, and tracking the last cursor position again gives the new prompt its
// snap or hover without waiting for a move.
void DrawingView::restart()
{
    gathered_.clear();
    rectangleStart_.reset();
    snap_.reset();
    if (cursor_)
        track(*cursor_);
    update();
}

// Works out from nothing what the cursor means at `pos`: a snap at a point prompt, otherwise the
// entity under it, and neither hover nor snap while a rectangle is open. The listeners get the
// snapped point when there is one, so they see the coordinates a click would give.
void DrawingView::track(QPointF pos)
{
    cursor_ = pos;
    const Drawing* d = drawing();
    const PickRequest* r = input_.pending();
    const Point world = toWorld(pos);
    hovered_.clear();
    snap_.reset();
    // The cursor moves often: only what lies near it is looked at.
    if (d && r && r->kind == PickKind::Point)
        snap_ = snapNear(*d, world, SnapRadius / scale_, picks());
    else if (d && !rectangleStart_)
        hovered_ = shownFor(entityAt(*d, world, tolerance(), picks()).value_or(QString()));
    unsupported_.clear();
    // Shapes known only as a box are looked at when no entity is hovered. The box is widened by
    // the tolerance on each side, so one without width can still be hit.
    if (d && hovered_.isEmpty())
        for (const Shape& s : d->shapes)
            if (s.kind == Shape::Kind::Box && world.x >= s.box.min.x - tolerance()
                && world.x <= s.box.max.x + tolerance() && world.y >= s.box.min.y - tolerance()
                && world.y <= s.box.max.y + tolerance()) {
                unsupported_ = QStringLiteral("この図形は表示できないため、外形の枠で示しています");
                break;
            }
    emit cursorMoved(snap_ ? snap_->point : world);
    update();
}

void DrawingView::cancel()
{
    rectangleStart_.reset();
    if (input_.pending())
        input_.answer(answerOf(PickAnswer::Kind::Cancel));
    update();
}

// Ends whatever is pending. A selection with nothing gathered is answered as Nothing, not as an
// empty selection, and the handles are copied into the answer before it is given, because restart
// clears gathered_.
void DrawingView::finish()
{
    const PickRequest* r = input_.pending();
    if (!r)
        return;
    if (r->kind != PickKind::Selection) {
        input_.answer(answerOf(PickAnswer::Kind::Nothing));
        return;
    }
    PickAnswer a = answerOf(gathered_.isEmpty() ? PickAnswer::Kind::Nothing : PickAnswer::Kind::Selection);
    a.handles = qtext::handles(gathered_);
    input_.answer(a);
}

// Point and entity prompts are answered by a single click. A selection prompt stays open: a click
// on an entity adds it, a click on empty space starts a rectangle, and the answer comes from
// finish.
void DrawingView::click(QPointF pos)
{
    const Drawing* d = drawing();
    const PickRequest* r = input_.pending();
    if (!d || !r)
        return;
    const Point world = toWorld(pos);
    if (r->kind == PickKind::Point) {
        PickAnswer a = answerOf(PickAnswer::Kind::Point);
        const auto snap = snapNear(*d, world, SnapRadius / scale_);
        a.point = snap ? snap->point : world;
        input_.answer(a);
        return;
    }
    const auto hit = entityAt(*d, world, tolerance());
    if (r->kind != PickKind::Selection) {
        // A click on empty space is a missed pick.
        PickAnswer a = answerOf(hit ? PickAnswer::Kind::Entity : PickAnswer::Kind::Miss);
        a.handle = qtext::u16(hit.value_or(QString()));
        input_.answer(a);
        return;
    }
    // Checked before the hit is used, so the second corner may lie on an entity without picking
    // it.
    if (rectangleStart_) {
        endRectangle(pos);
        return;
    }
    if (!hit) {
        rectangleStart_ = pos;
        update();
        return;
    }
    const QString shown = shownFor(*hit);
    // A second click on a gathered entity changes nothing; it does not take the entity out again.
    if (!shown.isEmpty() && !gathered_.contains(shown))
        gathered_ << shown;
    update();
}

// rectangleStart_ must be set, as it is read without a check. It is cleared before track runs at
// the end, since track shows no hover while a rectangle is open.
void DrawingView::endRectangle(QPointF pos)
{
    const Drawing* d = drawing();
    const QPointF start = *rectangleStart_;
    rectangleStart_.reset();
    if (!d)
        return;
    const Point a = toWorld(start), b = toWorld(pos);
    // The corners may come in any order, so they are sorted here; the direction of the drag
    // survives only in the comparison of the screen x below.
    const Box box{{std::min(a.x, b.x), std::min(a.y, b.y), 0}, {std::max(a.x, b.x), std::max(a.y, b.y), 0}};
    // Right to left is a crossing, left to right a window.
    const QSet<QString> already(gathered_.cbegin(), gathered_.cend());
    for (const QString& h : entitiesIn(*d, box, pos.x() < start.x()))
        if (!already.contains(h))
            gathered_ << h;
    track(pos);
}

void DrawingView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    switch (event->button()) {
    case Qt::MiddleButton:
        panFrom_ = pos;
        setCursor(Qt::ClosedHandCursor);
        break;
    case Qt::LeftButton:
        // Noted before click, which may start a rectangle at this same point; mouseReleaseEvent
        // compares the two to tell that this press began it.
        pressedAt_ = pos;
        click(pos);
        break;
    case Qt::RightButton:
        finish();
        break;
    default:
        break;
    }
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (event->button() == Qt::MiddleButton) {
        panFrom_.reset();
        setCursor(Qt::CrossCursor);
        return;
    }
    // A rectangle dragged out ends where the button comes up; a plain click waits for a second.
    if (event->button() == Qt::LeftButton && pressedAt_ && rectangleStart_ && *rectangleStart_ == *pressedAt_
        && QLineF(*pressedAt_, pos).length() > DragDistance)
        endRectangle(pos);
    pressedAt_.reset();
}

void DrawingView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (panFrom_) {
        followExtents_ = false;
        // The centre moves against the cursor, so the drawing goes along with it. panFrom_
        // advances with each move, as delta is only the step since the last one.
        const QPointF delta = pos - *panFrom_;
        centre_.x -= delta.x() / scale_;
        centre_.y += delta.y() / scale_;
        panFrom_ = pos;
    }
    track(pos);
}

void DrawingView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton)
        zoomExtents();
    else
        mousePressEvent(event);
}

// Keeps the drawing point under the cursor in place: it is taken before and after the change of
// scale, and the centre shifts by the difference. From scale 2 to 2.4, with the cursor 100 pixels
// right of the middle, its offset goes from 50 to about 41.7 units and the centre moves right by
// 8.3. At the limits of the scale nothing shifts.
void DrawingView::wheelEvent(QWheelEvent* event)
{
    const QPointF pos = event->position();
    const Point before = toWorld(pos);
    followExtents_ = false;
    const double factor = std::pow(1.2, event->angleDelta().y() / 120.0);
    scale_ = std::clamp(scale_ * factor, 1e-6, 1e6);
    const Point after = toWorld(pos);
    centre_.x += before.x - after.x;
    centre_.y += before.y - after.y;
    track(pos);
}

void DrawingView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        finish();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Without a cursor paintEvent leaves out the snap, the base line and the rectangle. An open
// rectangle is not given up: rectangleStart_ stays, and it shows again when the cursor returns.
void DrawingView::leaveEvent(QEvent*)
{
    cursor_.reset();
    hovered_.clear();
    snap_.reset();
    update();
}

// --- painting

namespace {

// The marks over the drawing: what is gathered or hovered, as the outline it is picked by.
struct Painter {
    QPainter& p;
    const DrawingView& view;
    const Drawing& drawing;

    // A block reference's insertion point: a small cross.
    void insertionMark(const Point& at)
    {
        const QPointF c = view.toScreen(at);
        p.drawLine(c - QPointF(4, 4), c + QPointF(4, 4));
        p.drawLine(c - QPointF(4, -4), c + QPointF(4, -4));
    }

    void outline(const Entity& e)
    {
        switch (e.kind) {
        case EntityKind::Line:
            p.drawLine(view.toScreen(e.start), view.toScreen(e.end));
            break;
        case EntityKind::Polyline: {
            QPolygonF polygon;
            // With bulges the vertices alone would give straight chords, so the points come from
            // polylinePoints instead.
            for (const Point& v : e.bulges.empty() ? e.vertices : polylinePoints(e))
                polygon << view.toScreen(v);
            if (e.closed)
                p.drawPolygon(polygon);
            else
                p.drawPolyline(polygon);
            break;
        }
        case EntityKind::Circle: {
            const double r = e.radius * view.scale();
            p.drawEllipse(view.toScreen(e.center), r, r);
            break;
        }
        case EntityKind::Text:
        case EntityKind::Attribute:
        case EntityKind::MText: {
            const text::Rectangle f = text::rectangle(e);
            // `along` runs in the direction of the text, `across` at a right angle to its left.
            // For a text running straight up, with direction (0, 1), corner(0, 3) lies 3 units to
            // the left of the origin.
            const auto corner = [&](double along, double across) {
                return view.toScreen(
                    {f.origin.x + along * f.ux - across * f.uy, f.origin.y + along * f.uy + across * f.ux, 0});
            };
            p.drawPolygon(
                QPolygonF{corner(0, f.bottom), corner(f.length, f.bottom), corner(f.length, f.top), corner(0, f.top)});
            break;
        }
        case EntityKind::BlockReference: {
            insertionMark(e.insertion);
            for (const std::u16string& h : e.attributes)
                if (const Entity* a = drawing.find(h))
                    outline(*a);
            break;
        }
        case EntityKind::AttributeDefinition: // lives only inside block definitions
            break;
        }
    }

    void marked(const QString& handle, const QColor& colour)
    {
        // A handle kept from before a change may no longer be in the drawing; it is then simply
        // not marked.
        const Entity* e = drawing.find(qtext::view(handle));
        if (!e)
            return;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2, Qt::DashLine));
        outline(*e);
    }
};

} // namespace

void DrawingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Drawing* d = drawing();
    const DrawingScene* s = scene();
    const QTransform transform = toDevice();
    const qreal ratio = devicePixelRatioF();
    // The picture is made in device pixels, 1350 by 900 for a 900 by 600 widget at ratio 1.5. With
    // the ratio set on it, painting still counts in widget pixels, so `transform` needs no scaling
    // of its own.
    if (picture_.isNull() || picture_.size() != size() * ratio || pictureTransform_ != transform) {
        // A zoom or a pan draws anew into the picture it had.
        if (picture_.size() != size() * ratio)
            picture_ = QImage(size() * ratio, QImage::Format_RGB32);
        picture_.setDevicePixelRatio(ratio);
        pictureTransform_ = transform;
        if (s)
            s->render(picture_, transform, visibleArea(), style_);
        else
            picture_.fill(style_.background);
    }
    p.drawImage(0, 0, picture_);
    p.setRenderHint(QPainter::Antialiasing);
    if (!d)
        return;
    Painter painter{p, *this, *d};
    // Gathered entities come first, so the hover colour lies on top where an entity is both.
    for (const QString& h : gathered_)
        painter.marked(h, Gathered);
    if (!hovered_.isEmpty())
        painter.marked(hovered_, Hover);

    const PickRequest* r = input_.pending();
    if (!cursor_)
        return;
    const QPointF at = snap_ ? toScreen(snap_->point) : *cursor_;
    if (r && r->kind == PickKind::Point && r->basePoint) {
        p.setPen(QPen(SnapColour, 1, Qt::DashLine));
        p.drawLine(toScreen(*r->basePoint), at);
    }
    if (snap_) {
        p.setPen(QPen(SnapColour, 2));
        p.setBrush(Qt::NoBrush);
        const QRectF box(at - QPointF(6, 6), QSizeF(12, 12));
        switch (snap_->kind) {
        case Snap::End:
            p.drawRect(box);
            break;
        case Snap::Mid:
            p.drawPolygon(QPolygonF{QPointF(at.x(), at.y() - 7), QPointF(at.x() - 7, at.y() + 6),
                                    QPointF(at.x() + 7, at.y() + 6)});
            break;
        case Snap::Insertion:
            p.drawRect(box);
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            break;
        }
    }
    if (rectangleStart_) {
        // The same test as in endRectangle, so the colour and the dashes foretell which kind of
        // selection the release or second click will make.
        const bool crossing = cursor_->x() < rectangleStart_->x();
        const QColor c = crossing ? QColor(0x40, 0xc0, 0x60) : QColor(0x40, 0x80, 0xff);
        p.setPen(QPen(c, 1, crossing ? Qt::DashLine : Qt::SolidLine));
        QColor fill = c;
        fill.setAlpha(50);
        p.setBrush(fill);
        p.drawRect(QRectF(*rectangleStart_, *cursor_).normalized());
    }
}

} // namespace drawserver::window

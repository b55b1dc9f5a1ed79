#pragma once

#include "DrawingScene.h"
#include "Picking.h"
#include "model/Session.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

namespace drawserver::window {

class WindowInput;

// The open drawing drawn to scale, where the operator answers the pending prompt with the
// mouse: wheel zooms about the cursor, the middle button pans, a double middle click zooms to
// the drawing's extents.
class DrawingView final : public QWidget {
    Q_OBJECT
public:
    DrawingView(Session& session, WindowInput& input, QWidget* parent = nullptr);

    QPointF toScreen(const Point& p) const;
    Point toWorld(QPointF p) const;
    double scale() const { return scale_; }
    void zoomExtents();
    // The drawing changed: what is drawn is built again at the next paint.
    void drawingChanged();
    // Lineweights in pixels as they would print, or every line thin (the default on screen).
    void setLineweights(bool shown);
    bool lineweights() const { return style_.lineweights; }
    const SceneStyle& style() const { return style_; }
    // What the view draws, built for the open drawing; null without one.
    const DrawingScene* scene();
    // Where the open drawing's entities are, for what the cursor is over; null without one.
    const PickIndex* picks();
    // From the drawing's coordinates to the view's pixels, and the part of the drawing in sight.
    QTransform toDevice() const;
    QRectF visibleArea() const;
    // What the cursor is over that the window cannot draw as it is, or empty.
    const QString& unsupported() const { return unsupported_; }

    // Esc: the pending prompt fails.
    void cancel();
    // Enter, Space or a right click: ends a selection; at another prompt, nothing is picked.
    void finish();

    // The entity a click at the cursor would pick, and the snap a point would take.
    const QString& hovered() const { return hovered_; }
    const std::optional<Snap>& snap() const { return snap_; }
    // The entities gathered so far at a selection prompt.
    const QStringList& gathered() const { return gathered_; }

    QSize sizeHint() const override { return {900, 600}; }

signals:
    void cursorMoved(const drawserver::Point& world);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const Drawing* drawing() const;
    double tolerance() const;
    void track(QPointF pos);
    void click(QPointF pos);
    void endRectangle(QPointF pos);
    void restart();
    // What the cursor shows: a block for an attribute unless sub-entities are wanted.
    QString shownFor(const QString& handle) const;

    Session& session_;
    WindowInput& input_;
    double scale_ = 1;          // pixels per drawing unit
    Point centre_;              // the drawing point at the middle of the view
    bool followExtents_ = true; // until the operator zooms or pans

    std::optional<QPointF> cursor_;
    QString hovered_;
    std::optional<Snap> snap_;
    QStringList gathered_;
    std::optional<QPointF> rectangleStart_;
    std::optional<QPointF> panFrom_;
    std::optional<QPointF> pressedAt_;

    SceneStyle style_;
    std::unique_ptr<DrawingScene> scene_;
    const Document* sceneDocument_ = nullptr;
    std::unique_ptr<PickIndex> picks_;
    const Document* picksDocument_ = nullptr;
    // The drawing as last painted, for repaints that change only the marks and the cursor.
    QImage picture_;
    QTransform pictureTransform_;
    QString unsupported_;
};

} // namespace drawserver::window

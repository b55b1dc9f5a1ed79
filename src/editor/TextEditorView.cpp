// Painting the text, the gutter and the caret; the caret's blink and the focus.
#include "editor/TextEditor.h"

#include "editor/TextEditorParts.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>

namespace ordanex {

using namespace editorview;

namespace {

const QColor GutterGround(0x2b, 0x2b, 0x2b);
const QColor GutterNumber(0x8a, 0x8a, 0x8a);
// A shade above the ground: white text stays legible on it, and the selection's blue of either
// theme stands apart from it.
const QColor CurrentLineGround(0x2d, 0x33, 0x3b);

} // namespace

// The editor is the gutter's parent widget, so it owns the gutter, and it also supplies the width
// and does the drawing.
LineNumberGutter::LineNumberGutter(TextEditor* editor) : QWidget(editor), editor_(editor)
{}

QSize LineNumberGutter::sizeHint() const
{
    // Only the width counts here; resizeEvent() stretches the gutter over the full height of the
    // contents.
    return {editor_->gutterWidth(), 0};
}

void LineNumberGutter::paintEvent(QPaintEvent* event)
{
    editor_->paintGutter(event);
}

// Walks the lines from the first visible one downwards and paints each in layers: current-line
// ground, selected line break, text with its selection, then the carets. Fills must come before
// the text or they would cover it.
void TextEditor::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    // The anchor may lie after the caret when a selection was dragged backwards; ordering the two
    // lets the loop below ignore the direction.
    const LinePos selBegin = std::min(anchor_, caret_);
    const LinePos selEnd = std::max(anchor_, caret_);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    // Scrolling right moves the text left: at a scroll value of 30, lines start at 4 - 30 = -26.
    const int left = TextLeft - horizontalScrollBar()->value();
    const int bottom = event->rect().bottom();
    int widest = 0;
    for (int y = firstVisibleLine(); y < model_.count(); ++y) {
        const int top = lineTop(y);
        if (top > bottom)
            break;
        if (top + lineHeight_ < event->rect().top())
            continue;
        if (highlightCurrentLine_ && y == caret_.y)
            painter.fillRect(QRect(0, top, viewport()->width(), lineHeight_), CurrentLineGround);
        const QTextLayout& layout = layoutLine(y);
        QList<QTextLayout::FormatRange> selections;
        if (selectionAvailable() && y >= selBegin.y && y <= selEnd.y) {
            const int from = y == selBegin.y ? selBegin.x : 0;
            const int to = y == selEnd.y ? selEnd.x : model_.length(y);
            if (to > from)
                selections.append(QTextLayout::FormatRange{from, to - from, selected});
            if (y < selEnd.y) {
                // The selected line break shows as a space's width after the line.
                const qreal end = layout.lineAt(0).naturalTextWidth();
                painter.fillRect(QRectF(left + end, top, fontMetrics().horizontalAdvance(u' '), lineHeight_),
                                 palette().brush(QPalette::Highlight));
            }
        }
        layout.draw(&painter, QPointF(left, top), selections, event->rect());
        widest = std::max(widest, qRound(layout.lineAt(0).naturalTextWidth()));
        // While an input method is composing, the caret stands inside the preedit text, so its
        // offset there is added to the position in the line.
        if (y == caret_.y && caretShown_ && hasFocus())
            layout.drawCursor(&painter, QPointF(left, top), caret_.x + (preedit_.isEmpty() ? 0 : preeditCursor_), 1);
        // The drop position has its own caret, two pixels wide and independent of focus and
        // blinking.
        if (dropCaret_.y == y)
            layout.drawCursor(&painter, QPointF(left, top), dropCaret_.x, 2);
    }
    // A line wider than the longest one in characters widens the range until the text changes.
    if (widest + 2 * TextLeft > contentWidth_) {
        // The width only grows here, measured from painted lines: a line of 800 pixels gives 808,
        // and with a viewport of 500 the range becomes 0 to 308.
        contentWidth_ = widest + 2 * TextLeft;
        horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
    }
}

void TextEditor::paintGutter(QPaintEvent* event)
{
    // Qt lets a widget be painted only during its own paint event, so this must be reached through
    // the gutter's paintEvent().
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), GutterGround);
    if (model_.isEmpty())
        return;
    painter.setPen(GutterNumber);
    painter.setFont(font());
    const int right = gutter_->width() - 4;
    for (int y = firstVisibleLine(); y < model_.count(); ++y) {
        const int top = lineTop(y);
        if (top > event->rect().bottom())
            break;
        painter.drawText(0, top, right, lineHeight_, Qt::AlignRight | Qt::AlignVCenter, QString::number(y + 1));
    }
}

void TextEditor::scrollContentsBy(int, int)
{
    // The painting code works out every position afresh from the scroll state, so both widgets are
    // repainted; the gutter is separate from the viewport and needs its own update.
    viewport()->update();
    gutter_->update();
    // The caret moved on the screen: an input method's candidate window follows it.
    updateMicroFocus(Qt::ImCursorRectangle);
}

void TextEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
    // The horizontal range depends on the viewport's width, so it has to be worked out again after
    // a resize.
    updateScrollBars();
}

void TextEditor::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMetrics();
}

// Shows the caret at once and begins a full phase. The flash time covers both on and off, so 1000
// ms gives a tick every 500 ms; with a time of zero or less the caret stays steadily visible.
void TextEditor::restartBlink()
{
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void TextEditor::timerEvent(QTimerEvent* event)
{
    // An inactive basic timer has the id 0, which no running timer carries, so a stopped timer is
    // not mistaken for the sender.
    if (event->timerId() == autoScroll_.timerId()) {
        autoScrollStep();
        return;
    }
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
}

void TextEditor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TextEditor::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // caretShown_ may stay in either phase, since painting also asks for focus and restartBlink()
    // sets it again when focus returns.
    blink_.stop();
    viewport()->update();
}

} // namespace ordanex

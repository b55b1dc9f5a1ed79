// Laying lines out and the geometry of the view: places <-> points, scroll ranges, the gutter's width.
#include "editor/TextEditor.h"

#include "editor/TextEditorParts.h"

#include <QScrollBar>
#include <QtMath>

#include <algorithm>

namespace ordanex {

using namespace editorview;

void TextEditor::updateMetrics()
{
    const QFontMetrics metrics(font());
    lineHeight_ = std::max(1, metrics.lineSpacing());
    tabStop_ = metrics.horizontalAdvance(QLatin1Char(' ')) * TabWidthInSpaces;
    layouts_.setFormat(font(), tabStop_, viewport());
    preeditLayout_.reset();
    widthLineWidth_ = -1;
    gutterDigits_ = 0;
    updateGutterWidth();
    updateScrollBars();
}

const QTextLayout& TextEditor::layoutLine(int y) const
{
    if (y == caret_.y && !preedit_.isEmpty()) {
        if (!preeditLayout_)
            preeditLayout_ = layouts_.layoutOnce(model_.at(y).toString(), caret_.x, preedit_, preeditFormats_);
        return *preeditLayout_;
    }
    return layouts_.layout(y, model_.at(y));
}

int TextEditor::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int TextEditor::visibleLineCount() const
{
    return std::max(1, (viewport()->height() - TextTop) / lineHeight_);
}

int TextEditor::lineTop(int y) const
{
    return TextTop + (y - firstVisibleLine()) * lineHeight_;
}

int TextEditor::xOf(LinePos p) const
{
    const QTextLayout& layout = layoutLine(p.y);
    int at = p.x;
    if (p == caret_ && !preedit_.isEmpty())
        at += preeditCursor_;
    return TextLeft + qRound(layout.lineAt(0).cursorToX(at)) - horizontalScrollBar()->value();
}

LinePos TextEditor::posAt(QPoint point) const
{
    const int y = std::clamp(firstVisibleLine() + (point.y() - TextTop) / lineHeight_, 0, model_.count() - 1);
    const int offsetY = point.y() < TextTop ? std::max(0, firstVisibleLine() - 1) : y;
    const QTextLayout& layout = layoutLine(offsetY);
    const qreal x = point.x() - TextLeft + horizontalScrollBar()->value();
    const int column = layout.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    return model_.clamp(LinePos{Line{offsetY}, Column{column}});
}

QRect TextEditor::cursorRect() const
{
    return QRect(xOf(caret_), lineTop(caret_.y), 1, lineHeight_);
}

QRect TextEditor::cursorRect(TextCoord place) const
{
    const LinePos p = model_.clamp(toLinePos(place));
    return QRect(xOf(p), lineTop(p.y), 1, lineHeight_);
}

void TextEditor::updateScrollBars()
{
    const int visible = visibleLineCount();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, model_.count() - visible));
    vertical->setPageStep(visible);
    contentWidth_ = longestLineWidth() + 2 * TextLeft;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
}

int TextEditor::longestLineWidth()
{
    // The line longest in characters stands for the widest; a wider one widens the range when
    // it is painted. Its width is measured again only when its text changes.
    const int longest = model_.longestLine();
    if (widthLineY_ >= model_.count() || model_.length(widthLineY_) != longest) {
        const QList<LineStore::Span>& spans = model_.store().spans();
        const auto found = std::find_if(spans.cbegin(), spans.cend(),
                                        [longest](const LineStore::Span& s) { return s.length == longest; });
        widthLineY_ = int(found - spans.cbegin());
    }
    // A copy of the line, not a share of the text it lies in, which may be a whole paste.
    const QStringView line = model_.at(widthLineY_);
    if (line != widthLine_ || widthLineWidth_ < 0) {
        widthLine_ = line.toString();
        widthLineWidth_ = qCeil(layoutLine(widthLineY_).lineAt(0).naturalTextWidth());
    }
    return widthLineWidth_;
}

void TextEditor::ensureCaretVisible()
{
    ensureVisible(caret_);
}

void TextEditor::ensureVisible(LinePos p)
{
    QScrollBar* vertical = verticalScrollBar();
    const int first = vertical->value();
    const int visible = visibleLineCount();
    if (p.y < first)
        vertical->setValue(p.y);
    else if (p.y >= first + visible)
        vertical->setValue(p.y - visible + 1);

    QScrollBar* horizontal = horizontalScrollBar();
    const int x = xOf(p) + horizontal->value();
    const int width = viewport()->width();
    if (x - TextLeft < horizontal->value()) {
        horizontal->setValue(std::max(0, x - TextLeft - width / 4));
    } else if (x + TextLeft > horizontal->value() + width) {
        if (x + TextLeft > horizontal->maximum() + width)
            horizontal->setMaximum(x + TextLeft + width / 4 - width);
        horizontal->setValue(x + TextLeft - width + width / 4);
    }
}

int TextEditor::gutterWidth() const
{
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * gutterDigits_;
}

void TextEditor::updateGutterWidth()
{
    int digits = 2;
    for (int n = model_.count(); n >= 100; n /= 10)
        ++digits;
    if (digits == gutterDigits_)
        return;
    gutterDigits_ = digits;
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

} // namespace ordanex

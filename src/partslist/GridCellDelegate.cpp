/*
 * Draws a cell's selection colour, text and focus mark directly, then the part of the grid lines
 * that the view leaves over. Whether a cell is selected comes from the grid's own rectangle; the
 * item option supplies only font, palette and the enabled, active and focus states. The width
 * meter is kept from cell to cell and replaced when the font changes.
 */
#include "partslist/GridCellDelegate.h"

#include "partslist/PartsGrid.h"

#include <QPainter>

namespace ordanex {

GridCellDelegate::GridCellDelegate(PartsGrid* grid) : QStyledItemDelegate(grid), grid_(grid)
{}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // With GridLineWidth 3, extra is 2: the content gives up the two rightmost and two lowest
    // pixel lines, which the fills below then colour.
    constexpr int extra = GridLineWidth - 1;
    const QRect inner = option.rect.adjusted(0, 0, -extra, -extra);
    paintCell(painter, option, inner, index);
    const QColor line =
        QColor::fromRgba(QRgb(grid_->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, grid_)));
    // QRect::right() is the last pixel inside, so a cell 64 wide at x 0 has right 63 and its strip
    // starts at 63 - 2 + 1 = 62, covering 62 and 63.
    const QRect r = option.rect;
    painter->fillRect(QRect(r.right() - extra + 1, r.top(), extra, r.height()), line);
    painter->fillRect(QRect(r.left(), r.bottom() - extra + 1, r.width(), extra), line);
}

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The hook is optional, and calling an empty std::function would throw.
    if (onEditorCreated)
        onEditorCreated(editor);
    return editor;
}

// A cell is plain text on the base or the selection colour: drawn here directly, as the
// style's general item painter (icons, check boxes, rich layout) costs several times more
// and a reload repaints every visible cell.
void GridCellDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                 const QModelIndex& index) const
{
    const QStyle* style = grid_->style();
    // Model indexes count from the first data cell, the selection from the fixed row and column,
    // hence the + 1.
    const bool selected = grid_->Selection().contains(index.column() + 1, index.row() + 1);
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (option.state & QStyle::State_Active)                                ? QPalette::Active
                                                                               : QPalette::Inactive;
    if (selected)
        painter->fillRect(rect, option.palette.brush(group, QPalette::Highlight));
    QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1;
        const QRect textRect = rect.adjusted(margin, 0, -margin, 0);
        // Font metrics are built and the text shortened only when the meter finds it too wide for
        // the space between the margins.
        if (meter(option.font).width(text) > textRect.width())
            text = QFontMetrics(option.font).elidedText(text, Qt::ElideRight, textRect.width());
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Takes state and palette over from the item; the rectangle is then narrowed so that the
        // focus frame stays off the line strips.
        focus.QStyleOption::operator=(option);
        focus.rect = rect;
        // Some styles draw the frame only for focus that came by keyboard; the flag makes it show
        // after a mouse click too.
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, grid_);
    }
}

// Whether a text fits is asked for every cell painted: the meter answers from its tables.
TextWidthMeter& GridCellDelegate::meter(const QFont& font) const
{
    // Widths measured for one font do not hold for another, so a new font discards the meter and
    // ends the life of references returned earlier.
    if (!meter_ || meterFont_ != font) {
        meter_ = std::make_unique<TextWidthMeter>(font);
        meterFont_ = font;
    }
    return *meter_;
}

} // namespace ordanex

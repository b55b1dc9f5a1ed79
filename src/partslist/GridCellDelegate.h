#pragma once

#include "partslist/TextWidthMeter.h"

#include <QFont>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

namespace ordanex {

class PartsGrid;

// Paints the grid's cells with its own selection rectangle and its thick grid lines, and
// reports each in-place editor it opens.
class GridCellDelegate : public QStyledItemDelegate {
public:
    // The view draws one pixel of each grid line, the delegate the rest.
    static constexpr int GridLineWidth = 3;

    explicit GridCellDelegate(PartsGrid* grid);

    std::function<void(QWidget* editor)> onEditorCreated;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QModelIndex& index) const;
    TextWidthMeter& meter(const QFont& font) const;

    PartsGrid* grid_;
    mutable std::unique_ptr<TextWidthMeter> meter_;
    mutable QFont meterFont_;
};

} // namespace ordanex

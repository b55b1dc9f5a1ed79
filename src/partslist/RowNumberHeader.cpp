/*
 * Reports a left press and release on the same section through onClick, keeping both events from
 * QHeaderView's own handling.
 */
#include "partslist/RowNumberHeader.h"

#include <QMouseEvent>

namespace ordanex {

void RowNumberHeader::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
}

void RowNumberHeader::mouseReleaseEvent(QMouseEvent* event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    const bool click = event->button() == Qt::LeftButton && section >= 0 && section == pressed_;
    // Reset before the callback runs, so no press is pending during it.
    pressed_ = -1;
    if (click && onClick)
        onClick(section);
}

} // namespace ordanex

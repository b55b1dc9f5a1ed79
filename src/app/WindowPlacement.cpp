/*
 * Computes the main window's start position from stored coordinates, then corrects it once the
 * real frame size is known. The flags set by the first step tell the second which axes it may
 * move, so the caller must keep the placement between the two calls.
 */
#include "app/WindowPlacement.h"

#include <algorithm>

namespace ordanex {

namespace {

int centred(int screen, int window)
{
    // Negative when the window is larger than the screen: 1080 and 1200 give -60, an equal
    // overhang on both sides.
    return (screen - window) / 2;
}

} // namespace

WindowPlacement placeWindow(std::optional<int> left, std::optional<int> top, QSize frame, QRect primaryScreen,
                            const QList<QRect>& availableAreas)
{
    WindowPlacement placement;
    placement.centreX = !left;
    placement.centreY = !top;
    placement.position = QPoint(left.value_or(centred(primaryScreen.width(), frame.width())),
                                top.value_or(centred(primaryScreen.height(), frame.height())));
    const QRect window(placement.position, frame);
    const bool seen = std::any_of(availableAreas.begin(), availableAreas.end(),
                                  [&](const QRect& area) { return area.intersects(window); });
    if (!seen) {
        placement.centreX = placement.centreY = true;
        placement.position =
            QPoint(centred(primaryScreen.width(), frame.width()), centred(primaryScreen.height(), frame.height()));
    }
    return placement;
}

QPoint centredAgain(const WindowPlacement& placement, QPoint current, QSize frame, QRect primaryScreen)
{
    // An axis with a stored coordinate keeps the window's current value.
    return QPoint(placement.centreX ? centred(primaryScreen.width(), frame.width()) : current.x(),
                  placement.centreY ? centred(primaryScreen.height(), frame.height()) : current.y());
}

} // namespace ordanex

#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace ordanex {

// Where the main window starts. A stored coordinate is kept as stored while the window then
// still meets some screen's available area; a coordinate not stored is centred on the primary
// screen; a stored position that would leave the window on no screen at all (a monitor that
// is gone) is dropped and the window centred on both axes.
struct WindowPlacement {
    QPoint position;
    // The axes that are centred: they are centred again once the window frame's size is
    // known, which is only after the window was shown.
    bool centreX = false;
    bool centreY = false;
};

WindowPlacement placeWindow(std::optional<int> left, std::optional<int> top, QSize frame, QRect primaryScreen,
                            const QList<QRect>& availableAreas);

// The position of `placement` with its centred axes worked out again for the frame's size.
QPoint centredAgain(const WindowPlacement& placement, QPoint current, QSize frame, QRect primaryScreen);

} // namespace ordanex

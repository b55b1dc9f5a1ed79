/*
 * Switches a window between minimised and normal through its state flags, and flushes the requests
 * after each change.
 */
#include "app/MainWindowState.h"

#include "cad/Platform.h"

#include <QWidget>

namespace ordanex {

void MainWindowState::minimize()
{
    window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
    cad::flushWindowRequests();
}

void MainWindowState::showNormal()
{
    // Maximised is cleared as well, so the window does not come back filling the screen.
    window_.setWindowState(window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    cad::flushWindowRequests();
}

} // namespace ordanex

/*
 * Plays the desktop and the main window for tests. A request is journaled first and then changes
 * the plain fields that queries and tests read. Restoring a window takes it out of the minimized
 * set, so a later query sees it restored, while keys and sleeps leave nothing but their journal
 * line.
 */
#include "FakeWindowSystem.h"

namespace fake {

bool FakeWindowSystem::isMinimized(ordanex::cad::WindowId window)
{
    journal_ << QStringLiteral("win.isMinimized(%1)").arg(window);
    return minimized.count(window) > 0;
}

void FakeWindowSystem::restore(ordanex::cad::WindowId window)
{
    journal_ << QStringLiteral("win.restore(%1)").arg(window);
    minimized.erase(window);
}

void FakeWindowSystem::bringToForeground(ordanex::cad::WindowId window)
{
    journal_ << QStringLiteral("win.bringToForeground(%1)").arg(window);
    // With the foreground kept by another program, the request is still journaled, but
    // foregroundWindow() goes on answering the old window.
    if (!foregroundKept)
        foreground = window;
}

ordanex::cad::WindowId FakeWindowSystem::foregroundWindow()
{
    journal_ << QStringLiteral("win.foregroundWindow");
    return foreground;
}

void FakeWindowSystem::keyDown(std::uint16_t virtualKey)
{
    journal_ << QStringLiteral("win.keyDown(%1)").arg(virtualKey);
}

void FakeWindowSystem::keyUp(std::uint16_t virtualKey)
{
    journal_ << QStringLiteral("win.keyUp(%1)").arg(virtualKey);
}

void FakeWindowSystem::sleep(std::chrono::milliseconds duration)
{
    journal_ << QStringLiteral("win.sleep(%1)").arg(duration.count());
}

void FakeMainWindow::minimize()
{
    journal_ << QStringLiteral("main.minimize");
    minimizedNow = true;
}

void FakeMainWindow::showNormal()
{
    journal_ << QStringLiteral("main.showNormal");
    minimizedNow = false;
}

} // namespace fake

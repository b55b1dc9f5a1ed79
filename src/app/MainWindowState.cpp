#include "app/MainWindowState.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>

namespace ordanex {

namespace {

void flushWindowSystem()
{
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (Display* display = x11->display())
            XFlush(display);
}

} // namespace

void MainWindowState::minimize()
{
    window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
    flushWindowSystem();
}

void MainWindowState::showNormal()
{
    window_.setWindowState(window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    flushWindowSystem();
}

} // namespace ordanex

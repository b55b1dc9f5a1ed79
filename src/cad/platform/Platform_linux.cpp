#include "cad/Platform.h"

#include "cad/bus/BusApplicationLocator.h"
#include "cad/x11/X11WindowSystem.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace ordanex::cad {

std::unique_ptr<ApplicationLocator> createApplicationLocator()
{
    return std::make_unique<BusApplicationLocator>();
}

std::unique_ptr<WindowSystem> createWindowSystem()
{
    if (auto x11 = X11WindowSystem::open())
        return x11;
    return std::make_unique<NoWindowSystem>();
}

void flushWindowRequests()
{
    // The requests wait in the display connection of the tool's own windows.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display* display = x11->display())
            XFlush(display);
}

} // namespace ordanex::cad

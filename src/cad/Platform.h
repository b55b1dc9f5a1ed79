#pragma once

#include "cad/ApplicationLocator.h"
#include "cad/WindowSystem.h"

#include <memory>

namespace ordanex::cad {

// What the platform the program is built for supplies, chosen in this one place: the build
// compiles one of platform/Platform_linux.cpp (the session bus and X11) and
// platform/Platform_windows.cpp (COM and Win32). Nothing else names a platform.
// createWindowSystem() of WindowSystem.h comes from the same file.

// The class registry and running objects. On Windows the calling thread joins a
// single-threaded apartment for the locator's life.
std::unique_ptr<ApplicationLocator> createApplicationLocator();

// Hands the tool's window state requests made so far to the window system at once, so that
// they take effect even while the next call blocks the event loop.
void flushWindowRequests();

} // namespace ordanex::cad

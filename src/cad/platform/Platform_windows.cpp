#include "cad/Platform.h"

#include "cad/com/ComApplicationLocator.h"
#include "cad/win32/Win32WindowSystem.h"

namespace ordanex::cad {

std::unique_ptr<ApplicationLocator> createApplicationLocator()
{
    return std::make_unique<com::ComApplicationLocator>();
}

std::unique_ptr<WindowSystem> createWindowSystem()
{
    return std::make_unique<Win32WindowSystem>();
}

void flushWindowRequests()
{
    // A window's state changes on Windows before ShowWindow returns: nothing waits.
}

} // namespace ordanex::cad

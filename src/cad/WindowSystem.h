#pragma once

#include "cad/CadInterface.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace ordanex::cad {

// Virtual key code of Esc, the key sent to the CAD window.
constexpr std::uint16_t VirtualKeyEscape = 27;

// The desktop services the CAD frame needs around another program's main window. Every
// implementation leaves the desktop alone for NoWindow: no restore, raise or focus of it.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    virtual bool isMinimized(WindowId window) = 0;
    virtual void restore(WindowId window) = 0;
    virtual void bringToForeground(WindowId window) = 0;
    // The window that has the foreground now; 0 for none.
    virtual WindowId foregroundWindow() = 0;
    // Key events go to whatever window has the foreground.
    virtual void keyDown(std::uint16_t virtualKey) = 0;
    virtual void keyUp(std::uint16_t virtualKey) = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// Without a display: no window is ever in front, so no key is ever sent; sleep still sleeps.
class NoWindowSystem : public WindowSystem {
public:
    bool isMinimized(WindowId) override { return false; }
    void restore(WindowId) override {}
    void bringToForeground(WindowId) override {}
    WindowId foregroundWindow() override { return 0; }
    void keyDown(std::uint16_t) override {}
    void keyUp(std::uint16_t) override {}
    void sleep(std::chrono::milliseconds duration) override;
};

// The platform's window system when its display can be opened, otherwise NoWindowSystem.
// Supplied by the platform's file beside createApplicationLocator() (Platform.h).
std::unique_ptr<WindowSystem> createWindowSystem();

} // namespace ordanex::cad

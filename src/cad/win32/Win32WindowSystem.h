#pragma once

#include "cad/WindowSystem.h"

namespace ordanex::cad {

// Window operations of the Windows desktop on HWND values; keys go through SendInput, so they
// reach whatever window has the foreground.
class Win32WindowSystem : public WindowSystem {
public:
    bool isMinimized(WindowId window) override;
    void restore(WindowId window) override;
    void bringToForeground(WindowId window) override;
    WindowId foregroundWindow() override;
    void keyDown(std::uint16_t virtualKey) override;
    void keyUp(std::uint16_t virtualKey) override;
    void sleep(std::chrono::milliseconds duration) override;
};

} // namespace ordanex::cad

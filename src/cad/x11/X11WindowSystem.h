#pragma once

#include "cad/WindowSystem.h"

#include <memory>
#include <string>

namespace ordanex::cad {

// Window operations on an X display: EWMH requests when a window manager runs, plain focus and
// stacking without one; keys through the XTest extension.
class X11WindowSystem : public WindowSystem {
public:
    // None when the display cannot be opened; an empty name means $DISPLAY.
    static std::unique_ptr<X11WindowSystem> open(const std::string& displayName = {});
    ~X11WindowSystem() override;

    bool isMinimized(WindowId window) override;
    void restore(WindowId window) override;
    void bringToForeground(WindowId window) override;
    WindowId foregroundWindow() override;
    void keyDown(std::uint16_t virtualKey) override;
    void keyUp(std::uint16_t virtualKey) override;
    void sleep(std::chrono::milliseconds duration) override;

    bool hasWindowManager();

private:
    struct Impl;
    explicit X11WindowSystem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace ordanex::cad

/*
 * Carries out the window operations through Win32 calls, converting between WindowId and HWND on
 * the way. Minimized test, restore and foreground request pass over NoWindow, and the results of
 * the requests are not reported to the caller. Key presses and releases share sendKey.
 */
#include "cad/win32/Win32WindowSystem.h"

#include <windows.h>

namespace ordanex::cad {

namespace {

HWND handle(WindowId window)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

void sendKey(std::uint16_t virtualKey, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    // Some programs read the scan code rather than the virtual key.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    // The flags are 0 for a press and KEYEVENTF_KEYUP for a release. As KEYEVENTF_SCANCODE is not
    // set, the virtual key decides which key is sent and the scan code only accompanies it.
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

} // namespace

bool Win32WindowSystem::isMinimized(WindowId window)
{
    return window != NoWindow && IsIconic(handle(window));
}

void Win32WindowSystem::restore(WindowId window)
{
    if (window != NoWindow)
        ShowWindow(handle(window), SW_RESTORE);
}

void Win32WindowSystem::bringToForeground(WindowId window)
{
    if (window != NoWindow)
        SetForegroundWindow(handle(window));
}

WindowId Win32WindowSystem::foregroundWindow()
{
    return reinterpret_cast<std::uintptr_t>(GetForegroundWindow());
}

void Win32WindowSystem::keyDown(std::uint16_t virtualKey)
{
    sendKey(virtualKey, 0);
}

void Win32WindowSystem::keyUp(std::uint16_t virtualKey)
{
    sendKey(virtualKey, KEYEVENTF_KEYUP);
}

void Win32WindowSystem::sleep(std::chrono::milliseconds duration)
{
    Sleep(static_cast<DWORD>(duration.count()));
}

} // namespace ordanex::cad

#include "cad/win32/Win32WindowSystem.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

using namespace cad;

namespace {

std::vector<UINT> keyMessages;

LRESULT CALLBACK recordKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && wParam == VK_ESCAPE)
        keyMessages.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

void pumpMessages()
{
    // Posted input arrives asynchronously; give it a few rounds.
    for (int round = 0; round < 20; ++round) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// A top-level window of the test's own, standing in for the CAD application's main window.
class Win32WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW cls{};
        cls.lpfnWndProc = recordKeys;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"OrdanexTestWindow";
        RegisterClassW(&cls);
        hwnd = CreateWindowExW(0, cls.lpszClassName, L"CAD", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                               nullptr, nullptr, cls.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        pumpMessages();
        window = reinterpret_cast<std::uintptr_t>(hwnd);
        keyMessages.clear();
    }
    void TearDown() override { DestroyWindow(hwnd); }

    Win32WindowSystem windows;
    HWND hwnd = nullptr;
    WindowId window = NoWindow;
};

} // namespace

TEST_F(Win32WindowSystemTest, RestoresAMinimizedWindow)
{
    EXPECT_FALSE(windows.isMinimized(window));
    ShowWindow(hwnd, SW_MINIMIZE);
    pumpMessages();
    EXPECT_TRUE(windows.isMinimized(window));

    windows.restore(window);
    pumpMessages();
    EXPECT_FALSE(windows.isMinimized(window));
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(Win32WindowSystemTest, BringsTheWindowToTheForegroundAndSendsItKeys)
{
    windows.bringToForeground(window);
    pumpMessages();
    ASSERT_EQ(windows.foregroundWindow(), window);

    windows.keyDown(VirtualKeyEscape);
    windows.keyUp(VirtualKeyEscape);
    pumpMessages();
    EXPECT_EQ(keyMessages, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
}

TEST_F(Win32WindowSystemTest, HandleZeroIsNoWindow)
{
    windows.bringToForeground(window);
    pumpMessages();
    ShowWindow(hwnd, SW_MINIMIZE);
    pumpMessages();
    const WindowId before = windows.foregroundWindow();

    EXPECT_FALSE(windows.isMinimized(NoWindow));
    windows.restore(NoWindow);
    windows.bringToForeground(NoWindow);
    pumpMessages();
    EXPECT_TRUE(windows.isMinimized(window));
    EXPECT_EQ(windows.foregroundWindow(), before);
}

/*
 * Drives a real window through Win32WindowSystem: minimising and restoring it, raising it and
 * sending keys, and passing the zero handle. The fixture gives each test a new window. Messages
 * are pumped after each request, before the result is checked, because the window handles them on
 * this thread.
 */
#include "TestWindow.h"

#include "cad/win32/Win32WindowSystem.h"

#include <gtest/gtest.h>

using namespace ordanex::cad;

namespace {

class Win32WindowSystemTest : public ::testing::Test {
protected:
    Win32WindowSystem windows;
    TestWindow cad;
};

} // namespace

TEST_F(Win32WindowSystemTest, RestoresAMinimizedWindow)
{
    EXPECT_FALSE(windows.isMinimized(cad.id()));
    ShowWindow(cad.hwnd, SW_MINIMIZE);
    TestWindow::pumpMessages();
    EXPECT_TRUE(windows.isMinimized(cad.id()));

    windows.restore(cad.id());
    TestWindow::pumpMessages();
    EXPECT_FALSE(windows.isMinimized(cad.id()));
    EXPECT_TRUE(IsWindowVisible(cad.hwnd));
}

TEST_F(Win32WindowSystemTest, BringsTheWindowToTheForegroundAndSendsItKeys)
{
    windows.bringToForeground(cad.id());
    TestWindow::pumpMessages();
    // Fatal on failure, because keys go to whichever window is in front and would otherwise land
    // in another program.
    ASSERT_EQ(windows.foregroundWindow(), cad.id());

    windows.keyDown(VirtualKeyEscape);
    windows.keyUp(VirtualKeyEscape);
    TestWindow::pumpMessages();
    EXPECT_EQ(TestWindow::keys(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
}

// The window is raised and then minimised first, so a zero handle that was taken for the last or
// current window would visibly restore it or change the foreground.
TEST_F(Win32WindowSystemTest, HandleZeroIsNoWindow)
{
    windows.bringToForeground(cad.id());
    TestWindow::pumpMessages();
    ShowWindow(cad.hwnd, SW_MINIMIZE);
    TestWindow::pumpMessages();
    const WindowId before = windows.foregroundWindow();

    EXPECT_FALSE(windows.isMinimized(NoWindow));
    windows.restore(NoWindow);
    windows.bringToForeground(NoWindow);
    TestWindow::pumpMessages();
    EXPECT_TRUE(windows.isMinimized(cad.id()));
    EXPECT_EQ(windows.foregroundWindow(), before);
}

/*
 * Checks which classes the platform factories return, then takes CadConnection along its full path
 * with real Windows services. The second test moves through fixed stages: ProgID registered but
 * nothing running, object running, object revoked, ProgID removed. Availability is asked at each
 * stage, and the message list shows which of them is reported to the user. It needs an interactive
 * desktop, because the window must really reach the foreground and receive keys.
 */
#include "TestWindow.h"

#include "cad/AutomationError.h"
#include "cad/CadConnection.h"
#include "cad/Platform.h"
#include "cad/com/ComApplicationLocator.h"
#include "cad/com/ComObject.h"
#include "cad/win32/Win32WindowSystem.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ordanex::cad;

namespace {

constexpr wchar_t ProgId[] = L"Ordanex.PlatformCad";
// Must stay equal to the braced string written to the registry in the test, since the ProgID leads
// there and the object is registered under this value.
constexpr CLSID Clsid = {0x2a9c41e7, 0x5d30, 0x4b6f, {0x8c, 0x12, 0x4e, 0x7b, 0x90, 0x3a, 0xd5, 0x61}};

// The CAD application's object as the tool sees it: its main window, nothing more.
class Application : public Dispatch {
public:
    explicit Application(WindowId window) : window_(window) {}
    Variant invoke(std::u16string_view member, InvokeKind, VariantArray&) override
    {
        // The handle fits in int32 because Windows keeps window handles to 32 significant bits,
        // also in 64-bit processes.
        if (member == u"HWND")
            return std::int32_t(window_);
        throw AutomationError("no such member", AutomationError::Kind::UnknownMember);
    }

private:
    WindowId window_;
};

} // namespace

TEST(Platform, IsComAndWin32)
{
    const auto locator = createApplicationLocator();
    EXPECT_TRUE(dynamic_cast<com::ComApplicationLocator*>(locator.get()));
    EXPECT_TRUE(dynamic_cast<Win32WindowSystem*>(createWindowSystem().get()));
    flushWindowRequests();
}

// The connection's whole path on Windows: ProgID, running object, the window of the CAD
// application restored, raised and sent Esc.
TEST(Platform, FindsTheRunningCadApplicationAndActivatesItsWindow)
{
    // Created first because it brings COM up on this thread, which RegisterActiveObject needs
    // later. The connection is declared after both services and so is destroyed before them.
    const auto locator = createApplicationLocator();
    const auto windows = createWindowSystem();
    std::vector<std::u16string> messages;
    CadConnection connection(*locator, *windows, [&](const std::u16string& text) { messages.push_back(text); });
    connection.CurrentProgID = u"Ordanex.PlatformCad";

    const std::wstring key = std::wstring(ProgId) + L"\\CLSID";
    const wchar_t value[] = L"{2A9C41E7-5D30-4B6F-8C12-4E7B903AD561}";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value, sizeof value), ERROR_SUCCESS);
    // A registered ProgID is not enough; an instance must be running too.
    EXPECT_FALSE(connection.CadIsAvailable());

    TestWindow cad;
    IDispatch* application = com::ComObject::serve(std::make_shared<Application>(cad.id()));
    DWORD cookie = 0;
    ASSERT_EQ(RegisterActiveObject(application, Clsid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    application->Release();
    // Starts minimised, so that activation has to restore the window as well as raise it.
    ShowWindow(cad.hwnd, SW_MINIMIZE);
    TestWindow::pumpMessages();

    ASSERT_TRUE(connection.CadIsAvailable());
    const CadApplication app = connection.AttachToCad();
    connection.ActivateCadWindow(app);
    // The window belongs to this thread, so its changes and key messages are handled only when the
    // queue is pumped.
    TestWindow::pumpMessages();
    EXPECT_FALSE(IsIconic(cad.hwnd));
    EXPECT_EQ(GetForegroundWindow(), cad.hwnd);
    EXPECT_EQ(TestWindow::keys(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));

    RevokeActiveObject(cookie, nullptr);
    EXPECT_FALSE(connection.CadIsAvailable());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, ProgId);
    // A known application that is merely not running, before or after, produces no message.
    EXPECT_TRUE(messages.empty());

    // The same name is set again now that its registry key is gone. It no longer resolves to a
    // class, and this case is reported with exactly one message.
    connection.CurrentProgID = u"Ordanex.PlatformCad";
    EXPECT_FALSE(connection.CadIsAvailable());
    EXPECT_EQ(messages.size(), 1u);
}

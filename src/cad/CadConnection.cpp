/*
 * Looks up the CAD application by CurrentProgID at each call, so a changed ProgID takes effect at
 * once, and brings its window forward for input. Both the start and the end of an operation go
 * through raiseAndEscape, which reports whether Esc was really sent.
 */
#include "cad/CadConnection.h"

#include "cad/AutomationError.h"
#include "cad/Utf.h"

namespace ordanex::cad {

namespace {

constexpr std::chrono::milliseconds KeyPressDuration{5};
constexpr std::chrono::milliseconds SettleAfterEscape{200};

} // namespace

CadConnection::CadConnection(ApplicationLocator& locator, WindowSystem& windows, ShowMessage showMessage)
    : locator_(locator), windows_(windows), showMessage_(std::move(showMessage))
{}

std::u16string CadConnection::invalidProgIdText() const
{
    return u"ProgID（クラス文字列）: \"" + CurrentProgID + u"\" は無効です．";
}

bool CadConnection::CadIsAvailable()
{
    const auto classId = locator_.classIdFromProgId(CurrentProgID);
    // Here an invalid ProgID is shown to the operator and answered with false; AttachToCad throws
    // the same text instead.
    if (!classId) {
        if (showMessage_)
            showMessage_(invalidProgIdText());
        return false;
    }
    return locator_.isRunning(*classId);
}

CadApplication CadConnection::AttachToCad()
{
    const auto classId = locator_.classIdFromProgId(CurrentProgID);
    if (!classId)
        throw AutomationError(toUtf8(invalidProgIdText()));
    DispatchPtr app = locator_.activeObject(*classId);
    // The application can quit between CadIsAvailable and this call, so an earlier positive answer
    // does not rule this out.
    if (!app)
        throw AutomationError(toUtf8(CurrentProgID) + ": 実行中のアプリケーションがありません",
                              AutomationError::Kind::Disconnected);
    return CadApplication(std::move(app));
}

void CadConnection::ActivateCadWindow(const CadApplication& app)
{
    // Read anew for every activation: the CAD application may have replaced its window.
    const WindowId window = app.HWND();
    if (window == NoWindow)
        return;
    if (windows_.isMinimized(window))
        windows_.restore(window);
    // The pause follows only an Esc that was sent; otherwise there is nothing to wait for.
    if (raiseAndEscape(window))
        windows_.sleep(SettleAfterEscape);
}

bool CadConnection::FinishInCad(const CadApplication& app)
{
    return raiseAndEscape(app.HWND());
}

bool CadConnection::raiseAndEscape(WindowId window)
{
    if (window == NoWindow)
        return false;
    windows_.bringToForeground(window);
    // The key goes to whichever window is in front; never type Esc into another program.
    const WindowId front = windows_.foregroundWindow();
    // A request to come to the foreground can be refused by the system, so the result is checked
    // rather than assumed.
    if (front == 0 || front != window)
        return false;
    windows_.keyDown(VirtualKeyEscape);
    windows_.sleep(KeyPressDuration);
    windows_.keyUp(VirtualKeyEscape);
    return true;
}

} // namespace ordanex::cad

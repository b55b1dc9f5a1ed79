#pragma once

#include "cad/ApplicationLocator.h"
#include "cad/CadInterface.h"
#include "cad/WindowSystem.h"

#include <functional>
#include <string>
#include <string_view>

namespace ordanex::cad {

// The ProgID the tool drives until the settings or the target CAD dialog name another.
inline constexpr std::u16string_view DefaultProgID = u"BricscadApp.AcadApplication";

// Finds the running CAD application of CurrentProgID and handles its main window around a
// drawing operation. Nothing of the CAD application is kept between calls.
class CadConnection {
public:
    // Shows an operator message (a modal box with an OK button).
    using ShowMessage = std::function<void(const std::u16string& text)>;

    CadConnection(ApplicationLocator& locator, WindowSystem& windows, ShowMessage showMessage);

    std::u16string CurrentProgID{DefaultProgID};

    // False with a message for an invalid ProgID, false without one when it is not running.
    bool CadIsAvailable();
    // The running instance's application object; AutomationError when it is gone.
    CadApplication AttachToCad();
    // Restores and raises the CAD window; Esc and a pause only when it really is in front.
    void ActivateCadWindow(const CadApplication& app);
    // Raises the CAD window again; true when Esc was pressed there.
    bool FinishInCad(const CadApplication& app);

    WindowSystem& windows() { return windows_; }

private:
    std::u16string invalidProgIdText() const;
    bool raiseAndEscape(WindowId window);

    ApplicationLocator& locator_;
    WindowSystem& windows_;
    ShowMessage showMessage_;
};

} // namespace ordanex::cad

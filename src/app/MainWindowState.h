#pragma once

#include "cad/CadFrame.h"

class QWidget;

namespace ordanex {

// The main window's minimised and normal states as a drawing operation switches them. The
// request reaches the window system at once: the operation's next call may block the event
// loop for as long as the operator picks.
class MainWindowState : public cad::MainWindowControl {
public:
    explicit MainWindowState(QWidget& window) : window_(window) {}
    void minimize() override;
    void showNormal() override;

private:
    QWidget& window_;
};

} // namespace ordanex

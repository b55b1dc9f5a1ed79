#pragma once

#include "cad/CadFrame.h"
#include "cad/WindowSystem.h"

#include <QStringList>

#include <set>

namespace fake {

// A desktop that journals every request ("win.restore(4242)", "win.keyDown(27)",
// "win.sleep(200)") and never sleeps. A window brought to the foreground gets it, unless
// another program keeps it (`foregroundKept`).
class FakeWindowSystem : public ordanex::cad::WindowSystem {
public:
    FakeWindowSystem() : journal_(ownJournal_) {}
    // Journals into a shared journal, e.g. a FakeCad's, to see the order of both.
    explicit FakeWindowSystem(QStringList& journal) : journal_(journal) {}

    std::set<ordanex::cad::WindowId> minimized;
    ordanex::cad::WindowId foreground = 1;
    bool foregroundKept = false;

    bool isMinimized(ordanex::cad::WindowId window) override;
    void restore(ordanex::cad::WindowId window) override;
    void bringToForeground(ordanex::cad::WindowId window) override;
    ordanex::cad::WindowId foregroundWindow() override;
    void keyDown(std::uint16_t virtualKey) override;
    void keyUp(std::uint16_t virtualKey) override;
    void sleep(std::chrono::milliseconds duration) override;

    QStringList& journal() { return journal_; }

private:
    QStringList ownJournal_;
    QStringList& journal_;
};

// The main window as the frame drives it: "main.minimize", "main.showNormal".
class FakeMainWindow : public ordanex::cad::MainWindowControl {
public:
    FakeMainWindow() : journal_(ownJournal_) {}
    explicit FakeMainWindow(QStringList& journal) : journal_(journal) {}

    bool minimizedNow = false;

    void minimize() override;
    void showNormal() override;

private:
    QStringList ownJournal_;
    QStringList& journal_;
};

} // namespace fake

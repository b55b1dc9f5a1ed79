#pragma once

#include "DrawServerProcess.h"
#include "FakeWindowSystem.h"
#include "MessageRecorder.h"

#include "app/ORDANEXUnit.h"
#include "cad/bus/BusApplicationLocator.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The tool against a drawing server on the test's bus, for the test classes of the integration
// tests to derive from: an application folder holding the drawing, the parts list and a
// settings file that names the server's ProgID; the server started once per test case; a new
// main window for each test, with a desktop that never moves a real window.
class ToolWithDrawServer {
public:
    struct Setup {
        QString progId;
        QByteArray drawing;   // JSON
        QByteArray partsList; // parts.csv; empty: none
    };

    explicit ToolWithDrawServer(Setup setup);
    ~ToolWithDrawServer();
    ToolWithDrawServer(const ToolWithDrawServer&) = delete;
    ToolWithDrawServer& operator=(const ToolWithDrawServer&) = delete;

protected:
    // initTestCase: writes the files and starts the server; false with the reason in `error`.
    bool startServer(QString* error);
    // init: the drawing opened afresh, the recorded messages cleared, a new main window.
    void openWindow();
    // cleanup: the window gone and the message filter it registered revoked.
    void closeWindow();

    Setup setup_;
    QTemporaryDir dataHome_;
    QTemporaryDir appFolder_;
    QString drawingPath_;
    std::unique_ptr<DrawServerProcess> server_;
    ordanex::cad::BusApplicationLocator locator_;
    fake::FakeWindowSystem windows_;
    MessageRecorder recorder_;
    std::unique_ptr<ordanex::TForm88> form_;
};

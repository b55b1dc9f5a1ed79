#pragma once

#include "model/Session.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace drawserver::window {

class DrawingView;
class FileMenu;
class WindowInput;

// The server's main window: the drawing, a command line of prompts and answers under it, and
// undo and redo of one step at a time (a closed undo group, or a run of changes outside one).
class ServerWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `dataFolder` holds the window's settings and the recovery copies; empty: the server's own
    // data folder. `progId`, when given, is named in the status bar: the class callers reach
    // this server by.
    ServerWindow(Session& session, WindowInput& input, QString serverName, QString dataFolder = {}, QString progId = {},
                 QWidget* parent = nullptr);

    DrawingView* view() const { return view_; }
    FileMenu* files() const { return files_; }
    QPlainTextEdit* commandLine() const { return commandLine_; }
    // Where coordinates are typed at a point prompt; typing in the drawing lands here too.
    QLineEdit* commandInput() const { return commandInput_; }

    // Follows a change made from outside: new prompts, another drawing, a changed one.
    void refresh();
    // After a call over the bus: what was undone can no longer be redone.
    void busChanged();
    void undo();
    void redo();
    // A line on the command line.
    void say(const QString& line);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAnswer(const PickRequest& request, const PickAnswer& answer);
    void updateActions();
    void step(void (Document::*change)(), const QString& done);
    void enterTyped();

    Session& session_;
    WindowInput& input_;
    const QString serverName_;
    QString unsupportedShown_; // the status message about an outline box, while it shows
    DrawingView* view_;
    FileMenu* files_;
    QPlainTextEdit* commandLine_;
    QLineEdit* commandInput_;
    QLabel* coordinates_;
    QAction* undo_;
    QAction* redo_;
    qsizetype promptsShown_ = 0;
    std::weak_ptr<Document> shownDocument_;
};

} // namespace drawserver::window

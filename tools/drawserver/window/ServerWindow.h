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
class WindowInput;

// The server's main window: the drawing, a command line of prompts and answers under it, and
// undo and redo of one step at a time (a closed undo group, or a run of changes outside one).
class ServerWindow final : public QMainWindow {
    Q_OBJECT
public:
    ServerWindow(Session& session, WindowInput& input, QString serverName, QWidget* parent = nullptr);

    DrawingView* view() const { return view_; }
    QPlainTextEdit* commandLine() const { return commandLine_; }
    // Where coordinates are typed at a point prompt; typing in the drawing lands here too.
    QLineEdit* commandInput() const { return commandInput_; }

    // Follows a change made from outside: new prompts, another drawing, a changed one.
    void refresh();
    // After a call over the bus: what was undone can no longer be redone.
    void busChanged();
    void undo();
    void redo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void say(const QString& line);
    void showAnswer(const PickRequest& request, const PickAnswer& answer);
    void updateActions();
    void step(void (Document::*change)(), const QString& done);
    void enterTyped();

    Session& session_;
    WindowInput& input_;
    const QString serverName_;
    QString unsupportedShown_; // the status message about an outline box, while it shows
    DrawingView* view_;
    QPlainTextEdit* commandLine_;
    QLineEdit* commandInput_;
    QLabel* coordinates_;
    QAction* undo_;
    QAction* redo_;
    qsizetype promptsShown_ = 0;
    std::weak_ptr<Document> shownDocument_;
};

} // namespace drawserver::window

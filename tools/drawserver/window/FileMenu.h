#pragma once

#include "RecoveryCopy.h"
#include "model/Session.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMainWindow;
class QMenu;
class QSettings;
class QTimer;

namespace drawserver::window {

// The ファイル menu of the server's window and the work it guards: new, open, save, save as,
// recent files; the question before unsaved changes are left; the recovery copy of unsaved
// changes.
class FileMenu final : public QObject {
    Q_OBJECT
public:
    // Where a drawing is to be saved: a path, and for a DXF drawing not read from DXF the
    // $ACADVER to write.
    struct Target {
        QString path;
        std::string dxfVersion;
    };

    // `folder` holds the settings (recent files) and the recovery copies.
    FileMenu(Session& session, QMainWindow& window, const QString& folder);
    ~FileMenu() override;

    // "印刷 / 書き出し…": the window connects its plot dialog.
    QAction* plotAction() const { return plot_; }

    // Asks for a file to save to; the file dialog unless replaced (tests answer it).
    std::function<std::optional<Target>()> askTarget;
    // Asks for a file to open; the file dialog unless replaced.
    std::function<QString()> askOpen;

    // Whether the work in the window may be left: while it has unsaved changes the operator is
    // asked 保存 / 保存しない / キャンセル. False when the operator stays or the save fails.
    bool mayLeave();
    // Each asks first whether unsaved changes may be left; false when the operator stays or the
    // file cannot be read (the drawing before stays open).
    bool newDrawing();
    bool open(const QString& path);
    // To the drawing's own file; without one, as save as. False when nothing was saved.
    bool save();
    bool saveAs();
    bool saveTo(const Target& target);

    QStringList recentFiles() const;
    QString title(const QString& serverName) const;
    RecoveryCopy& recovery() { return recovery_; }

    // After a change from anywhere: the title, the copy of unsaved work.
    void changed();
    // Offers to restore the work a server that died left behind; true when it was restored.
    bool offerRecovery();
    // The window closes for good: nothing is left to recover.
    void closing();

signals:
    // Another drawing is open, or the drawing's name or saved state changed.
    void documentChanged();

private:
    void addRecent(const QString& path);
    void updateRecentMenu();
    bool writeRecovery();

    Session& session_;
    QMainWindow& window_;
    std::unique_ptr<QSettings> settings_;
    RecoveryCopy recovery_;
    QMenu* recentMenu_;
    QAction* plot_;
    QTimer* recoveryTimer_;
    // The document and its state of the copy written last.
    std::weak_ptr<Document> copied_;
    std::uint64_t copiedState_ = 0;
    bool copyFailed_ = false;
};

} // namespace drawserver::window

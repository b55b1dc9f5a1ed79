/*
 * Builds the file menu and carries out what it offers: new, open, save and the list of recent
 * files, along with a recovery copy of unsaved work. Whatever would replace the document asks
 * mayLeave first, and both ways of saving end in saveTo, which updates the document's path and
 * name and marks it saved. Between saves, changed and a timer keep the recovery copy up to date
 * through writeRecovery, and offerRecovery brings back copies that were left behind. A changed
 * document is announced by documentChanged.
 */
#include "FileMenu.h"

#include "DrawingFiles.h"
#include "DrawingFilesDxf.h"
#include "QtStrings.h"
#include "common/Messages.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

#include <chrono>

namespace drawserver::window {

namespace {

// Below ten, so each entry's number in updateRecentMenu is a single digit and works as its
// shortcut key.
constexpr qsizetype RecentCount = 8;
constexpr auto RecoveryInterval = std::chrono::minutes(3);
const QString RecentKey = QStringLiteral("recentFiles");
// The captions are both the buttons' texts and the answers compared afterwards, so those offered
// together have to differ.
const QString SaveCaption = QStringLiteral("保存");
const QString DontSaveCaption = QStringLiteral("保存しない");
const QString CancelCaption = QStringLiteral("キャンセル");
const QString RestoreCaption = QStringLiteral("復元する");
const QString DiscardCaption = QStringLiteral("破棄する");

QString jsonFilter()
{
    return QStringLiteral("JSON 図面 (*.json)");
}

QString dxfFilter(const QString& version)
{
    return QStringLiteral("DXF %1 図面 (*.dxf)").arg(version);
}

} // namespace

FileMenu::FileMenu(Session& session, QMainWindow& window, const QString& folder)
    : QObject(&window),
      session_(session),
      window_(window),
      settings_(
          std::make_unique<QSettings>(QDir(folder).filePath(QStringLiteral("drawserver.ini")), QSettings::IniFormat)),
      recovery_(QDir(folder).filePath(QStringLiteral("recovery")))
{
    QMenu* menu = new QMenu(QStringLiteral("ファイル(&F)"), &window);
    // value(0) is null for an empty menu bar, and insertMenu then appends; otherwise the menu goes
    // in front of the first one.
    window.menuBar()->insertMenu(window.menuBar()->actions().value(0), menu);
    const auto add = [&](const QString& caption, const char* name, QKeySequence keys, auto handler) {
        // The handler is copied into the action's own function, as the parameter is gone by the
        // time the action is triggered.
        QAction* a = menu->addAction(caption, keys, this, [handler] { ordanex::guarded(handler); });
        a->setObjectName(QLatin1String(name));
        return a;
    };
    add(QStringLiteral("新規(&N)"), "newDrawing", QKeySequence::New, [this] { newDrawing(); });
    add(QStringLiteral("開く(&O)…"), "openDrawing", QKeySequence::Open, [this] {
        if (const QString path = askOpen(); !path.isEmpty())
            open(path);
    });
    add(QStringLiteral("上書き保存(&S)"), "save", QKeySequence::Save, [this] { save(); });
    add(QStringLiteral("名前を付けて保存(&A)…"), "saveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { saveAs(); });
    menu->addSeparator();
    // Plotting and export have their own dialog, which the window opens.
    plot_ = menu->addAction(QStringLiteral("印刷 / 書き出し…"), QKeySequence::Print);
    plot_->setObjectName(QStringLiteral("plot"));
    menu->addSeparator();
    recentMenu_ = menu->addMenu(QStringLiteral("最近使ったファイル(&R)"));
    recentMenu_->menuAction()->setObjectName(QStringLiteral("recentFiles"));
    menu->addSeparator();
    add(QStringLiteral("終了(&X)"), "quit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { window_.close(); });
    updateRecentMenu();

    // An empty path means the dialog was cancelled, and the open action then does nothing.
    askOpen = [this] {
        return QFileDialog::getOpenFileName(&window_, QStringLiteral("開く"), QString(),
                                            QStringLiteral("図面 (*.dxf *.json);;DXF 図面 (*.dxf);;") + jsonFilter());
    };
    askTarget = [this]() -> std::optional<Target> {
        const Document* d = session_.document().get();
        if (!d)
            return std::nullopt;
        // A drawing read from DXF keeps its version; any other is written in the one chosen.
        QStringList filters;
        // Runs parallel to the DXF filters at the front of `filters`; the JSON filter comes last
        // and has no entry here. With three versions, index 3 is JSON and fails the bounds check
        // below, so dxfVersion stays empty.
        std::vector<std::string> versions;
        if (const auto kept = dxffiles::keptVersion(d->drawing)) {
            filters << dxfFilter(kept->name);
            versions.push_back({});
        } else {
            for (const dxffiles::Version& v : dxffiles::newDrawingVersions()) {
                filters << dxfFilter(v.name);
                versions.push_back(v.acadver);
            }
        }
        filters << jsonFilter();
        QFileDialog dialog(&window_, QStringLiteral("名前を付けて保存"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        const bool json = QFileInfo(qtext::str(d->path)).suffix().toLower() == u"json";
        dialog.selectNameFilter(json ? filters.constLast() : filters.constFirst());
        const QFileInfo current(d->path.empty() ? qtext::str(d->name) : qtext::str(d->path));
        // completeBaseName drops only the last suffix, so "plan.v2.dxf" is offered as "plan.v2"
        // with the suffix of the preselected format.
        dialog.selectFile(current.completeBaseName() + (json ? QStringLiteral(".json") : QStringLiteral(".dxf")));
        if (!d->path.empty())
            dialog.setDirectory(current.absolutePath());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
        Target target{dialog.selectedFiles().constFirst(), {}};
        const QString suffix = QFileInfo(target.path).suffix().toLower();
        // A typed .dxf or .json stands, whatever filter is selected. Anything else gets the
        // filter's suffix appended: "plan.v2" under a DXF filter becomes "plan.v2.dxf".
        if (suffix != u"dxf" && suffix != u"json")
            target.path += chosen == filters.size() - 1 ? QStringLiteral(".json") : QStringLiteral(".dxf");
        if (chosen >= 0 && std::size_t(chosen) < versions.size())
            target.dxfVersion = versions[std::size_t(chosen)];
        return target;
    };

    recoveryTimer_ = new QTimer(this);
    connect(recoveryTimer_, &QTimer::timeout, this, [this] {
        if (const Document* d = session_.document().get(); d && d->modified())
            writeRecovery();
    });
    recoveryTimer_->start(RecoveryInterval);
}

FileMenu::~FileMenu() = default;

// True when the open document may be replaced or closed. Choosing to save counts only if the save
// succeeds, so cancelling the save dialog also cancels the leaving; any answer other than the two
// named ones means stay.
bool FileMenu::mayLeave()
{
    const Document* d = session_.document().get();
    if (!d || !d->modified())
        return true;
    const QString answer = ordanex::messages::ask(QStringLiteral("%1 への変更を保存しますか?").arg(qtext::str(d->name)),
                                                  {SaveCaption, DontSaveCaption, CancelCaption});
    if (answer == SaveCaption)
        return save();
    return answer == DontSaveCaption;
}

bool FileMenu::newDrawing()
{
    if (!mayLeave())
        return false;
    session_.newDrawing();
    emit documentChanged();
    return true;
}

// The recent list takes the path from the opened document, not from the argument. After a failure
// the entry is removed only if the file is gone; one that exists but could not be read stays in
// the list.
bool FileMenu::open(const QString& path)
{
    if (!mayLeave())
        return false;
    const bool opened = ordanex::guarded([&] { openDrawing(session_, path); });
    if (opened) {
        addRecent(qtext::str(session_.document()->path));
        emit documentChanged();
    } else if (!QFileInfo::exists(path)) {
        QStringList recent = recentFiles();
        recent.removeAll(QFileInfo(path).absoluteFilePath());
        settings_->setValue(RecentKey, recent);
        updateRecentMenu();
    }
    return opened;
}

// A document without a path has never been given a file, so it goes through the dialog; false also
// covers a cancelled dialog.
bool FileMenu::save()
{
    const Document* d = session_.document().get();
    if (!d)
        return false;
    if (d->path.empty())
        return saveAs();
    return saveTo({qtext::str(d->path), {}});
}

bool FileMenu::saveAs()
{
    const std::optional<Target> target = askTarget ? askTarget() : std::nullopt;
    return target && saveTo(*target);
}

// Nothing about the document changes until the file is written: after a failure it keeps its old
// path, stays modified and keeps its recovery copy. On success it is marked saved before
// documentChanged goes out, so listeners already see the saved state.
bool FileMenu::saveTo(const Target& target)
{
    const std::shared_ptr<Document> d = session_.document();
    if (!d)
        return false;
    const bool saved =
        ordanex::guarded([&] { saveDrawingFile(target.path, d->drawing, d->variables, target.dxfVersion); });
    if (!saved)
        return false;
    const QFileInfo file(target.path);
    d->path = qtext::u16(file.absoluteFilePath());
    d->name = qtext::u16(file.fileName());
    d->markSaved();
    recovery_.remove();
    addRecent(file.absoluteFilePath());
    emit documentChanged();
    return true;
}

QStringList FileMenu::recentFiles() const
{
    return settings_->value(RecentKey).toStringList();
}

// Moves a known path to the front instead of listing it twice: with A, B, C, adding C gives C, A,
// B. Past the limit the oldest drops out.
void FileMenu::addRecent(const QString& path)
{
    QStringList recent = recentFiles();
    recent.removeAll(path);
    recent.prepend(path);
    settings_->setValue(RecentKey, recent.mid(0, RecentCount));
    // Writes the list to the file at once, so it does not depend on an orderly exit.
    settings_->sync();
    updateRecentMenu();
}

void FileMenu::updateRecentMenu()
{
    recentMenu_->clear();
    const QStringList recent = recentFiles();
    for (qsizetype i = 0; i < recent.size(); ++i) {
        // Copied for the action, since the list is local to this method.
        const QString path = recent[i];
        recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), this,
                               [this, path] { ordanex::guarded([&] { open(path); }); });
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

QString FileMenu::title(const QString& serverName) const
{
    const Document* d = session_.document().get();
    if (!d)
        return QStringLiteral("(図面なし) - %1").arg(serverName);
    // One arg call fills all the places in a single pass, so a "%1" within a drawing's name is not
    // taken for a place. A modified plan.dxf gives "plan.dxf* - " and the server's name.
    return QStringLiteral("%1%2 - %3")
        .arg(qtext::str(d->name), d->modified() ? QStringLiteral("*") : QString(), serverName);
}

// Brings the recovery copy in line with the document: none while nothing is unsaved, otherwise a
// new one when the state differs from the one last copied. The document is compared too, as
// another one could have the same state value.
void FileMenu::changed()
{
    const std::shared_ptr<Document>& d = session_.document();
    if (!d || !d->modified()) {
        recovery_.remove();
        copied_.reset();
        return;
    }
    // At the end of each step; the timer takes what is made between steps.
    if (d->openUndoGroups() == 0 && (copied_.lock() != d || copiedState_ != d->state()))
        writeRecovery();
}

bool FileMenu::writeRecovery()
{
    const std::shared_ptr<Document>& d = session_.document();
    if (!d)
        return false;
    try {
        recovery_.write(*d);
        // Recorded only after the write succeeded, so after a failure the next call of changed or
        // the timer tries again. Clearing copyFailed_ lets a later failure be reported anew.
        copied_ = d;
        copiedState_ = d->state();
        copyFailed_ = false;
        return true;
    } catch (const std::exception& e) {
        // Said once, not at every step; the work itself is still in the window.
        if (!copyFailed_)
            ordanex::messages::showError(
                QStringLiteral("復元用コピーを書けません: %1").arg(QString::fromUtf8(e.what())));
        copyFailed_ = true;
    }
    return false;
}

// Goes through the copies left behind until one is restored, and returns whether one was. A
// discarded copy is deleted; a dialog closed without a choice or a copy that cannot be read leaves
// it where it is.
bool FileMenu::offerRecovery()
{
    for (const RecoveryCopy::Left& left : recovery_.leftBehind()) {
        const QString name = left.name.isEmpty() ? QFileInfo(left.originalPath).fileName() : left.name;
        const QString answer = ordanex::messages::ask(
            QStringLiteral("保存されないまま終わった作業の復元用コピーがあります。\n%1 (%2)\n復元しますか?")
                .arg(left.originalPath.isEmpty() ? name : QDir::toNativeSeparators(left.originalPath),
                     QLocale().toString(left.written, QLocale::ShortFormat)),
            {RestoreCaption, DiscardCaption});
        if (answer == DiscardCaption) {
            recovery_.discard(left);
            continue;
        }
        if (answer != RestoreCaption)
            continue;
        const bool restored = ordanex::guarded([&] {
            session_.open(RecoveryCopy::read(left), qtext::u16(name));
            session_.document()->path = qtext::u16(left.originalPath);
            // Has to follow open, which puts the new document in place. Marked unsaved, the
            // restored work is asked about on leaving, and changed does not take it for saved and
            // remove its copy.
            session_.document()->markUnsaved();
        });
        if (!restored)
            continue;
        // Our own copy first, then theirs goes: the work is on disk all the time.
        if (writeRecovery())
            recovery_.discard(left);
        emit documentChanged();
        // The others stay for the next start: restoring one more would replace this one.
        return true;
    }
    return false;
}

// Removes the copy without looking at whether the document is modified, so it belongs after
// leaving has been settled, not before.
void FileMenu::closing()
{
    recovery_.remove();
}

} // namespace drawserver::window

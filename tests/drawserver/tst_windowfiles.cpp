// The drawing server's window keeps the operator's work: the modified mark, the question before
// unsaved changes are left, saves that fail without harm, and the copy that outlives a crash.
#include "DrawServerProcess.h"
#include "DrawingFiles.h"
#include "MessageRecorder.h"
#include "QtStrings.h"
#include "window/FileMenu.h"
#include "window/ServerWindow.h"
#include "window/WindowInput.h"

#include "cad/bus/BusApplicationLocator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace drawserver;
using namespace drawserver::window;
using namespace Qt::StringLiterals;
using ordanex::cad::DispatchPtr;
using ordanex::cad::Variant;

namespace {

// One text under the handle A1. The tests change "M6" to something else and tell from this text
// alone which state the window or the file holds.
const QByteArray Plan = R"({"entities": [
  {"handle": "A1", "type": "TEXT", "text": "M6", "insertion": [0, 0], "height": 2.5}
]})";

// Gives the same empty array for an empty file and for one that cannot be read.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the whole content was taken. Opening replaces what the file held. The read-only
// case also uses it to find out whether a folder still accepts new files.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// The recovery copies in a data folder, by file name.
QStringList copiesIn(const QString& folder)
{
    // A folder that does not exist yet lists as empty, so it counts as no copies.
    return QDir(folder + u"/recovery"_s).entryList({u"*.json"_s, u"*.dxf"_s}, QDir::Files);
}

// Runs xdotool with `arguments`; its output, or none when it failed.
std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(u"xdotool"_s, arguments);
    // Covers a program that does not start, runs over ten seconds, crashes or reports failure. A
    // search that finds no window counts as failure too, so callers that wait for a window have to
    // try again.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// Each row works on its own plan.json, opened in a new window with its own data folder. Changes
// are made directly on the session's document and announced with busChanged(); the tests then look
// at what the operator would find: the * in the title, the file read again from disk and the
// recovery copies. Only theCopyOutlivesAKill runs real server processes, which keep their data
// under dataHome_ instead.
class TestWindowFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QTemporaryDir dataHome_;
    std::unique_ptr<ScriptedInput> script_;
    std::unique_ptr<WindowInput> input_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<ServerWindow> window_;
    QString plan_;
    QString data_;

    Document& document() { return *session_->document(); }
    FileMenu& files() { return *window_->files(); }
    bool modifiedMark() { return window_->windowTitle().contains(u'*'); }
    // Reads the file anew, so it tells what was saved and not what the window holds.
    QString textOnDisk(const QString& path) { return qtext::str(openDrawingFile(path).drawing.at(u"A1").text); }
    // A change as the tool makes one: one undo group, then the window hears of it.
    void edit(const std::u16string& text)
    {
        document().startUndoMark();
        document().drawing.at(u"A1").text = text;
        document().endUndoMark();
        window_->busChanged();
    }
    // Runs one named step of a data row. A failing check leaves only this function, so the
    // remaining steps still run; a name it does not know fails the test instead of passing
    // unnoticed.
    void step(const QString& what)
    {
        if (what == u"edit")
            edit(u"M8");
        else if (what == u"undo")
            window_->undo();
        else if (what == u"redo")
            window_->redo();
        else if (what == u"save")
            QVERIFY(files().save());
        else if (what == u"empty group") {
            document().startUndoMark();
            document().endUndoMark();
            window_->busChanged();
        } else if (what == u"change outside a group") {
            document().drawing.at(u"A1").text = u"M10";
            window_->busChanged();
        } else
            QFAIL(qPrintable(what));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Some tests close their window, and it is the last one open. By default Qt would then ask
        // the whole application to quit, with further tests still to run.
        QApplication::setQuitOnLastWindowClosed(false);
        // Shared with the servers started here: their class files, settings and copies.
        QVERIFY(dataHome_.isValid());
        qputenv("XDG_DATA_HOME", dataHome_.path().toLocal8Bit());
    }

    void init()
    {
        // Named after the test and its row, for example "...-undone_to_the_file", so that no row
        // finds files or recovery copies left by another.
        const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u'-'
                                             + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        QVERIFY(QDir().mkpath(folder));
        plan_ = folder + u"/plan.json"_s;
        data_ = folder + u"/data"_s;
        QVERIFY(writeFile(plan_, Plan));
        script_ = std::make_unique<ScriptedInput>();
        input_ = std::make_unique<WindowInput>(*script_);
        session_ = std::make_unique<Session>(*input_);
        session_->newDrawing();
        window_ = std::make_unique<ServerWindow>(*session_, *input_, u"drawserver"_s, data_);
        window_->show();
        // Opened through the window's own file menu, as the operator would do it, so the window
        // starts from plan.json as its saved state.
        QVERIFY(files().open(plan_));
    }

    void cleanup()
    {
        // From the user to the used: the window refers to the session and the input, the session
        // to the input, the input to the script.
        window_.reset();
        session_.reset();
        input_.reset();
        script_.reset();
    }

    // The mark follows the state the file holds through the undo history; a copy of the work
    // is kept exactly while it is marked.
    void theModifiedMarkFollowsTheSavedState_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("modified");
        QTest::newRow("opened") << QStringList{} << false;
        QTest::newRow("changed") << QStringList{"edit"} << true;
        QTest::newRow("undone to the file") << QStringList{"edit", "undo"} << false;
        QTest::newRow("redone") << QStringList{"edit", "undo", "redo"} << true;
        QTest::newRow("saved") << QStringList{"edit", "save"} << false;
        QTest::newRow("undone past the save") << QStringList{"edit", "save", "undo"} << true;
        QTest::newRow("redone to the save") << QStringList{"edit", "save", "undo", "redo"} << false;
        QTest::newRow("the saved step dropped for another")
            << QStringList{"edit", "save", "undo", "edit", "undo"} << true;
        QTest::newRow("a group that changed nothing") << QStringList{"empty group"} << false;
        QTest::newRow("a change not yet ended as a step") << QStringList{"change outside a group"} << true;
    }
    void theModifiedMarkFollowsTheSavedState()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, modified);
        for (const QString& s : std::as_const(steps))
            step(s);
        QCOMPARE(window_->windowTitle(), (modified ? u"plan.json* - drawserver"_s : u"plan.json - drawserver"_s));
        QCOMPARE(copiesIn(data_).size(), modified ? 1 : 0);
    }

    // Closing the box without a button counts as cancel. Only saving changes the file, from "M6"
    // to "M8"; an unchanged drawing is left without a question.
    void unsavedChangesAskBeforeTheyAreLeft_data()
    {
        QTest::addColumn<QString>("leaving"); // close, new, open
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("answer"); // empty: the box closed without a button
        QTest::addColumn<bool>("left");
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("close, save") << "close" << true << "保存" << true << "M8";
        QTest::newRow("close, don't save") << "close" << true << "保存しない" << true << "M6";
        QTest::newRow("close, cancel") << "close" << true << "キャンセル" << false << "M6";
        QTest::newRow("close, box closed") << "close" << true << "" << false << "M6";
        QTest::newRow("close unchanged, no question") << "close" << false << "" << true << "M6";
        QTest::newRow("new, save") << "new" << true << "保存" << true << "M8";
        QTest::newRow("new, cancel") << "new" << true << "キャンセル" << false << "M6";
        QTest::newRow("open another, don't save") << "open" << true << "保存しない" << true << "M6";
        QTest::newRow("open another, cancel") << "open" << true << "キャンセル" << false << "M6";
    }
    void unsavedChangesAskBeforeTheyAreLeft()
    {
        QFETCH(QString, leaving);
        QFETCH(bool, changed);
        QFETCH(QString, answer);
        QFETCH(bool, left);
        QFETCH(QString, onDisk);
        if (changed)
            edit(u"M8");
        const QString other = QFileInfo(plan_).dir().filePath(u"other.json"_s);
        QVERIFY(writeFile(other, R"({"entities": []})"));
        // Takes the place of the operator for message boxes: it gives the queued answer and
        // records what was asked. It has to exist before the step that asks.
        MessageRecorder messages;
        messages.answers << answer;

        bool gone = false;
        // close() returns false when the window refuses to close, so all three ways report alike
        // whether the work was left.
        if (leaving == u"close")
            gone = window_->close();
        else if (leaving == u"new")
            gone = files().newDrawing();
        else
            gone = files().open(other);

        QCOMPARE(messages.questions(), changed ? QStringList{u"plan.json への変更を保存しますか?"_s} : QStringList{});
        QCOMPARE(messages.errors(), QStringList{});
        QCOMPARE(gone, left);
        QCOMPARE(textOnDisk(plan_), onDisk);
        // A closed window is told by its visibility. After new or open the window stays, so there
        // the document's name tells whether plan.json was left.
        if (leaving == u"close")
            QCOMPARE(window_->isVisible(), !left);
        else
            QCOMPARE(document().name == u"plan.json", !left);
        // Work left behind on purpose leaves no copy; work kept keeps its own.
        QCOMPARE(copiesIn(data_).size(), left ? 0 : 1);
        if (!left)
            QVERIFY(modifiedMark());
    }

    // The failure names its reason; the changes stay in the window, marked, and the file on disk
    // is as it was.
    void aFailingSaveKeepsTheWorkAndTheFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a character the version cannot hold") << "character"
                                                             << "U+20BB7";
        QTest::newRow("no folder") << "no folder"
                                   << "保存先のフォルダがありません";
        QTest::newRow("a folder of that name") << "folder"
                                               << "同じ名前のフォルダがあります";
        QTest::newRow("no right") << "read-only"
                                  << "書き込む権限がありません";
    }
    void aFailingSaveKeepsTheWorkAndTheFile()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QDir folder = QFileInfo(plan_).dir();
        // An R2000 file: before UTF-8 files, characters beyond the BMP have no escape.
        QString target = folder.filePath(u"plan.dxf"_s);
        QVERIFY(files().saveTo({target, {}}));
        // Opened again so that plan.dxf is the current document, unmodified, and its bytes can be
        // compared after the failed save.
        QVERIFY(files().open(target));
        const QByteArray before = contentOf(target);
        // The character here is U+20BB7, the code point the expected message has to name. The
        // other faults lie in the target, so an ordinary text will do for them.
        edit(fault == u"character" ? u"𠮷" : u"M8");

        QString locked;
        if (fault == u"no folder")
            target = folder.filePath(u"missing/plan.dxf"_s);
        if (fault == u"folder") {
            target = folder.filePath(u"plan2.dxf"_s);
            QVERIFY(folder.mkdir(u"plan2.dxf"_s));
        }
        // Only the folder is locked, not plan.dxf in it, and the save is still expected to fail
        // for lack of rights.
        if (fault == u"read-only") {
            locked = folder.path();
            ::chmod(QFile::encodeName(locked).constData(), 0555);
            // A superuser passes by the mode; an immutable folder stops him too.
            if (::geteuid() == 0)
                QProcess::execute(u"chattr"_s, {u"+i"_s, locked});
            // Tries the lock before relying on it: where a file can still be created, the mode is
            // put back and the row skipped.
            if (writeFile(folder.filePath(u"probe"_s), "x")) {
                ::chmod(QFile::encodeName(locked).constData(), 0755);
                QSKIP("the folder cannot be made read-only here");
            }
        }
        MessageRecorder messages;
        const bool saved = files().saveTo({target, {}});
        // Unlocked before the first check, because a failing check leaves the test at once and the
        // temporary folder could then not be removed. The immutable flag goes first, as the mode
        // cannot be changed while it is set.
        if (!locked.isEmpty()) {
            if (::geteuid() == 0)
                QProcess::execute(u"chattr"_s, {u"-i"_s, locked});
            ::chmod(QFile::encodeName(locked).constData(), 0755);
        }

        QVERIFY(!saved);
        QCOMPARE(messages.errors().size(), 1);
        QVERIFY2(messages.errors()[0].contains(reason), qPrintable(messages.errors()[0]));
        QVERIFY2(messages.errors()[0].contains(QFileInfo(target).fileName()), qPrintable(messages.errors()[0]));
        QCOMPARE(contentOf(folder.filePath(u"plan.dxf"_s)), before);
        // Hidden files are listed too, so a half-written temporary file left by the save would
        // show. The folder plan2.dxf does not, since only files are listed.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), (QStringList{u"plan.dxf"_s, u"plan.json"_s}));
        QVERIFY(modifiedMark());
        // A failed save under another name must not move the document there: it still belongs to
        // plan.dxf.
        QCOMPARE(document().path, qtext::u16(folder.filePath(u"plan.dxf"_s)));
        QVERIFY(document().drawing.at(u"A1").text != u"M6");
    }

    // A real server, killed as a crash kills it: the next start offers its copy, and the
    // operator's Enter restores the work, still unsaved.
    void theCopyOutlivesAKill()
    {
        // Both servers get the same options and, through XDG_DATA_HOME, the same data folder; that
        // is how the second one finds what the first left.
        DrawServerProcess::Options options{u"Cad.Recovery"_s, plan_, {}, {}, true};
        DrawServerProcess first(options);
        QString error;
        QVERIFY2(first.start(&error), qPrintable(error));
        {
            ordanex::cad::BusApplicationLocator locator;
            // The change goes over the bus, as from any client. The inner block lets go of the
            // remote objects before the server is killed.
            const DispatchPtr doc =
                locator.activeObject(*locator.classIdFromProgId(u"Cad.Recovery"))->get(u"ActiveDocument").toObject();
            doc->call(u"StartUndoMark");
            doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"復元", ordanex::cad::Point{5, 5, 0}, 2.5});
            doc->call(u"EndUndoMark");
        }
        const QString data = dataHome_.filePath(u"drawserver"_s);
        // The copy may be written some time after the change, so the test waits for it; killing
        // the server sooner could leave nothing to restore.
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(data).size(), 1, 10000);
        first.kill();
        QCOMPARE(copiesIn(data).size(), 1);
        const QString leftBehind = copiesIn(data).constFirst();

        DrawServerProcess second(options);
        QVERIFY2(second.start(&error), qPrintable(error));
        const QString pid = QString::number(second.processId());
        // Enter sent to the box (Qt names a helper window the same; Enter there does nothing),
        // again until it is taken: the box may show before it takes keys.
        bool restored = false;
        // Each round sends Enter to every matching window, waits 200 ms and asks the server
        // whether the text is back. It ends on success or after 20 seconds, and a failed search
        // just means another round.
        for (const QDeadlineTimer deadline(20000); !restored && !deadline.hasExpired();) {
            const auto boxes = xdotool({u"search"_s, u"--onlyvisible"_s, u"--pid"_s, pid, u"--name"_s, u"^ORDANEX"_s});
            for (const QString& box : boxes ? boxes->split(u'\n') : QStringList())
                xdotool({u"key"_s, u"--window"_s, box, u"Return"_s});
            QTest::qWait(200);
            restored = second.drawingJson().contains(u"復元"_s);
        }
        QVERIFY(restored);
        // The * in the title shows that the restored work still counts as unsaved; the file itself
        // was never given it.
        QVERIFY(xdotool({u"search"_s, u"--pid"_s, pid, u"--name"_s, u"^plan\\.json\\* - "_s}));
        // Its own copy in place of the one it restored.
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(data).size(), 1, 10000);
        // One copy under a new name: the old one is gone, and the restored work is covered again
        // should this server be killed as well.
        QVERIFY(copiesIn(data).constFirst() != leftBehind);
        second.stop();
    }
};

QTEST_MAIN(TestWindowFiles)
#include "tst_windowfiles.moc"

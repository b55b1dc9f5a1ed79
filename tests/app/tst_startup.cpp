/*
 * Starts the main window in a temporary application folder and checks what it takes from the files
 * there and what it writes back. Most cases write their files first, because the window reads the
 * settings and the target list while it is constructed, and then compare its controls. Saving is
 * driven by calling FormDestroy or by emitting a session signal, after which the settings file or
 * a second window is examined. The registered message filter and the application's style and
 * palette belong to the process, not to a window, so a case that leaves a filter behind affects
 * the ones after it.
 */
#include "FakeDispatch.h"
#include "FakeWindowSystem.h"
#include "MessageRecorder.h"
#include "WindowControls.h"

#include "app/ORDANEXUnit.h"
#include "app/StartupFiles.h"
#include "app/Theme.h"
#include "cad/MessageFilter.h"
#include "cad/ui/TaregetCADUnit.h"
#include "common/TextFile.h"
#include "partslist/PartsGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace ordanex;
using namespace controls;

namespace {

// A failed open is recorded as a test failure but returns from this helper alone; the calling case
// goes on. The bytes are on disk when the helper returns, because the local QFile closes itself.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so the caller's comparison fails rather than the
// helper.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A temporary application folder holding the executable's neighbours, and a desktop without
// a CAD application.
struct Folder {
    // The directory is deleted together with the Folder, so declare the Folder before the forms
    // that use it; they are then destroyed first.
    QTemporaryDir dir;
    fake::FakeApplicationLocator locator;
    fake::FakeWindowSystem windows;
    CadServices cad() { return {locator, windows}; }
    // The base name makes "ordanex.ini" the settings file, the same name that settings() writes
    // below.
    AppFolder app() const { return {dir.path(), QStringLiteral("ordanex")}; }
    QString path(const QString& name) const { return dir.filePath(name); }
    void settings(const QByteArray& text) const { writeFile(path(QStringLiteral("ordanex.ini")), text); }
};

// Acts on the target CAD dialog once the code under test has it open; a dialog the action
// leaves open is cancelled, so a failed check never leaves the test waiting.
void whenTargetDialogOpens(const TForm88& form, std::function<void(TTargetCADForm&)> act)
{
    // The timer has no parent. It frees itself through deleteLater on both ways out: when it gives
    // up and when the dialog has been found.
    auto* timer = new QTimer;
    // The callback is not mutable, so the count lives behind a shared pointer that it can still
    // change.
    auto ticks = std::make_shared<int>(0);
    QPointer<TTargetCADForm> TargetCADForm = form.targetCadForm();
    QObject::connect(timer, &QTimer::timeout, [timer, act, ticks, TargetCADForm] {
        // At 5 ms a tick, 1000 ticks are about 5 seconds. After that the helper stops looking and
        // the action is not run.
        if (++*ticks > 1000) {
            timer->deleteLater();
            return;
        }
        if (!TargetCADForm || !TargetCADForm->isVisible())
            return;
        // Stopped before the action, because the action may process events, and a further tick
        // would then run it a second time on the same dialog.
        timer->stop();
        timer->deleteLater();
        act(*TargetCADForm);
        // Both conditions are asked again: the action may have closed the dialog or even destroyed
        // it.
        if (TargetCADForm && TargetCADForm->isVisible())
            TargetCADForm->reject();
    });
    timer->start(5);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void firstStartUsesDefaultsAndWritesAllKeys()
    {
        Folder folder;
        TForm88 form(folder.app(), folder.cad());
        QCOMPARE(form.windowTitle(), QStringLiteral("QUILLET"));
        // currentWidget() returns a pointer, so the page is compared by address and not by its
        // title.
        QCOMPARE(control<QTabWidget>(form, "PageControl1").currentWidget(), &control<QWidget>(form, "TabSheet3"));
        QCOMPARE(form.currentProgId(), QStringLiteral("BricscadApp.AcadApplication"));
        QVERIFY(!control<QCheckBox>(form, "CheckBox1").isChecked());
        QVERIFY(!control<QCheckBox>(form, "CheckBox3").isChecked());
        QVERIFY(control<QCheckBox>(form, "CheckBox2").isChecked());
        QCOMPARE(anyControl<QLineEdit>(form, "Edit4").text(), QString());
        QCOMPARE(anyControl<QLineEdit>(form, "Edit5").text(), QString());
        QCOMPARE(anyControl<QLineEdit>(form, "Edit6").text(), QString());
        QCOMPARE(control<QLineEdit>(form, "Edit9").text(), QStringLiteral("3.0"));
        QCOMPARE(control<QLineEdit>(form, "Edit10").text(), QStringLiteral("0.3"));
        QCOMPARE(control<QLineEdit>(form, "Edit7").text(), QStringLiteral("3.0"));
        QVERIFY(control<QRadioButton>(form, "RadioButton1").isChecked());
        QCOMPARE(control<QLabel>(form, "Label1").text(), QString());
        QVERIFY(!anyControl<QToolButton>(form, "SpeedButton8").isEnabled());
        QVERIFY(!anyControl<QPushButton>(form, "Button1").isEnabled());
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.acceptDrops());

        // The expected position uses the full screen geometry, not the area left free by panels.
        // With a screen 800 wide and a frame 300 wide, x is (800 - 300) / 2 = 250.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(form.x(), (screen.width() - form.frameGeometry().width()) / 2);
        QCOMPARE(form.y(), (screen.height() - form.frameGeometry().height()) / 2);

        // Saving is part of FormDestroy, so it has to run before the file is read. The form itself
        // lives on until the end of the case.
        form.FormDestroy();
        const QString ini = QString::fromUtf8(readFile(folder.path(QStringLiteral("ordanex.ini"))));
        QStringList keys;
        QString section;
        // Each key is stored behind its section's header, so "Left=5" under "[Form]" becomes
        // "[Form]Left". This keeps Width under [Cad] apart from Width under [Text]. Lines that are
        // neither header nor assignment are passed over.
        for (QStringView line : splitLines(ini, FinalBreak::AddsNoLine)) {
            if (line.startsWith(u'['))
                section = line.toString();
            else if (line.contains(u'='))
                keys << section + line.left(line.indexOf(u'=')).toString();
        }
        const QStringList expected{"[Form]Left",    "[Form]Top",         "[Form]Minimized",   "[Target]ProgID",
                                   "[Check1]PLINE", "[Check3]RowSelect", "[Ordanex]FileName", "[Col]PickUp",
                                   "[Cad]Width",    "[Base]Offset",      "[Text]Height",      "[Text]Width",
                                   "[Text]BaseML",  "[Text]BaseMC",      "[Text]BaseMR"};
        // Comparing lists checks the order of the keys too, and a missing or doubled key also
        // fails.
        QCOMPARE(keys, expected);
        QVERIFY(ini.contains(QStringLiteral("Width=0.3")));
        QVERIFY(ini.contains(QStringLiteral("BaseML=1")));
    }

    void appliesStoredSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("checked"); // the selected justification button, or none
        QTest::addColumn<bool>("pline");
        QTest::addColumn<bool>("minimized");
        // ML and MC are both set, and the later of the two in the order ML, MC, MR is the one that
        // stays selected.
        QTest::newRow("MC wins over ML") << QByteArray("[Text]\nBaseML=1\nBaseMC=1\nBaseMR=0\n") << "RadioButton2"
                                         << false << true;
        QTest::newRow("none selected") << QByteArray("[Text]\nBaseML=0\nBaseMC=0\nBaseMR=0\n") << "" << false << true;
        // The lower-case section and key names are read like the usual spelling. BaseMC is absent
        // here and does not get in the way of BaseMR.
        QTest::newRow("last true wins") << QByteArray("[text]\nbaseml=1\nbasemr=1\n") << "RadioButton3" << false
                                        << true;
        // 0x10 is read as the number 16, which is not zero and so means true. "yes" is no number,
        // so Minimized falls back to its default, which is true.
        QTest::newRow("hex and bad booleans")
            << QByteArray("[Check1]\nPLINE=0x10\n[Form]\nMinimized=yes\n") << "RadioButton1" << true << true;
        // Zero is a valid value and must win over the default of true, in upper-case spelling as
        // well.
        QTest::newRow("zero minimized") << QByteArray("[FORM]\nMINIMIZED=0\n") << "RadioButton1" << false << false;
    }
    void appliesStoredSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, checked);
        QFETCH(bool, pline);
        QFETCH(bool, minimized);
        Folder folder;
        folder.settings(ini);
        TForm88 form(folder.app(), folder.cad());
        // All three buttons are compared, so a second selected button would fail too. An empty
        // expected name means that none may be selected.
        for (QRadioButton* r :
             {&control<QRadioButton>(form, "RadioButton1"), &control<QRadioButton>(form, "RadioButton2"),
              &control<QRadioButton>(form, "RadioButton3")})
            QCOMPARE(r->isChecked(), r->objectName() == checked);
        QCOMPARE(control<QCheckBox>(form, "CheckBox1").isChecked(), pline);
        QCOMPARE(control<QCheckBox>(form, "CheckBox2").isChecked(), minimized);
    }

    void appliesValuesAsStored()
    {
        Folder folder;
        // Left is no number and falls back to the centred value, while Top in the same section
        // keeps its -40: one bad value does not spoil its neighbour. ProgID is present but empty,
        // which is kept as empty and not replaced by the default. PickUp loses its outer blanks
        // and keeps the inner one, giving "2 3,4".
        folder.settings(
            QStringLiteral("[Form]\r\nLeft=abc\r\nTop=-40\r\n[Target]\r\nProgID=\r\n[Col]\r\nPickUp=  2 3,4  \r\n"
                           "[Check3]\r\nRowSelect=1\r\n[Base]\r\nOffset=ベース\r\n")
                .toUtf8());
        TForm88 form(folder.app(), folder.cad());
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(form.x(), (screen.width() - form.frameGeometry().width()) / 2);
        QCOMPARE(form.y(), -40);
        QCOMPARE(form.currentProgId(), QString());
        QCOMPARE(control<QLineEdit>(form, "Edit4").text(), QStringLiteral("2 3,4"));
        QCOMPARE(control<QLineEdit>(form, "Edit6").text(), QStringLiteral("ベース"));
        QVERIFY(control<QCheckBox>(form, "CheckBox3").isChecked());
        // RowSelect=1 is more than a tick in a box: it also changes this button's caption and
        // disables SpeedButton11.
        QCOMPARE(control<QToolButton>(form, "SpeedButton9").text(), QStringLiteral("1行 置き換え"));
        QVERIFY(!anyControl<QToolButton>(form, "SpeedButton11").isEnabled());
    }

    // A stored position that leaves the window on no screen (a monitor removed) is dropped.
    void storedPositionIsKeptOnlyOnAScreen_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("kept");
        // The rows are measured from the area actually available, so they hold on a screen of any
        // size.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("inside") << area.left() + 10 << area.top() + 20 << true;
        // Negative offsets are no reason to drop a position as long as part of the window still
        // reaches into the area. The row needs a window wider than 300 and taller than 100 pixels.
        QTest::newRow("partly off the left and top edges") << area.left() - 300 << area.top() - 100 << true;
        // QRect::right() is the last column inside: for left 0 and width 800 it is 799, so adding
        // 1 gives the first column outside. The row below does the same with bottom().
        QTest::newRow("right of every screen") << area.right() + 1 << area.top() << false;
        QTest::newRow("below every screen") << area.left() << area.bottom() + 1 << false;
        QTest::newRow("far off left and top") << -5000 << -5000 << false;
    }
    void storedPositionIsKeptOnlyOnAScreen()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(bool, kept);
        Folder folder;
        folder.settings(QStringLiteral("[Form]\nLeft=%1\nTop=%2\n").arg(left).arg(top).toUtf8());
        TForm88 form(folder.app(), folder.cad());
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        const QPoint centred((screen.width() - form.frameGeometry().width()) / 2,
                             (screen.height() - form.frameGeometry().height()) / 2);
        // The two coordinates are dropped together. In the row to the right of the screen Top
        // alone would be usable, yet the window is centred both ways.
        QCOMPARE(form.pos(), kept ? QPoint(left, top) : centred);
    }

    // The outer frame is centred, not the client area, once the window system has framed the window.
    void firstStartCentresTheFrame()
    {
        Folder folder;
        TForm88 form(folder.app(), folder.cad());
        // Until the window is shown, its frame geometry does not include the frame, so the check
        // has to wait for the exposed window.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect frame = form.frameGeometry();
        // Needed for the comparison that follows: with no frame, centring the client area would
        // give the same position and the check would prove nothing.
        QVERIFY(frame.size() != form.size()); // the platform frames its windows
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(frame.topLeft(), QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2));

        // A stored position is kept exactly, frame or not.
        Folder stored;
        stored.settings("[Form]\nLeft=30\nTop=40\n");
        TForm88 placed(stored.app(), stored.cad());
        placed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&placed));
        // pos() of a top-level window is the outer corner of its frame, so (30, 40) must not be
        // shifted by the frame's width or title bar.
        QCOMPARE(placed.pos(), QPoint(30, 40));
    }

    // At the end of a desktop session the process may be ended before the event loop returns.
    void settingsAreWrittenWhenTheSessionManagerAsks_data()
    {
        QTest::addColumn<bool>("commitData");
        QTest::newRow("commit data") << true;
        QTest::newRow("save state") << false;
    }
    void settingsAreWrittenWhenTheSessionManagerAsks()
    {
#if QT_CONFIG(sessionmanager)
        QFETCH(bool, commitData);
        // QSessionManager cannot be constructed by a test, so the instance that the application
        // owns is looked up among its children and passed to the signals.
        auto* manager = qApp->findChild<QSessionManager*>();
        QVERIFY(manager);
        Folder folder;
        TForm88 form(folder.app(), folder.cad());
        // Both values differ from the defaults of a first start, so they can be in the file only
        // if the signal caused a write of the current state.
        control<QCheckBox>(form, "CheckBox1").setChecked(true);
        anyControl<QLineEdit>(form, "Edit4").setText(u"3,1"_s);
        if (commitData)
            emit qApp->commitDataRequest(*manager);
        else
            emit qApp->saveStateRequest(*manager);
        // Read straight after the signal, with no event loop and no FormDestroy in between, so the
        // write has to happen inside the signal's handler.
        const QString ini = QString::fromUtf8(readFile(folder.path(u"ordanex.ini"_s)));
        QVERIFY(ini.contains(u"PLINE=1"_s));
        QVERIFY(ini.contains(u"PickUp=3,1"_s));
#else
        QSKIP("no session management in this Qt");
#endif
    }

    void captionNamesTheTargetCad_data()
    {
        QTest::addColumn<QString>("progId");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("list");
        const QString title = QStringLiteral("ORDANEX 2025.02.24");
        // The list holds one target a line, a tab name and a ProgID separated by a tab character.
        // The first id here is the beginning of the second, which is what the first rows turn on.
        const QString versions = QStringLiteral("A\tX.Application\r\nB\tX.Application.24\r\n");
        // The stored id must not be satisfied by the shorter "X.Application" on the line before,
        // so the caption shows B and not A.
        QTest::newRow("longer id skips the shorter line") << "X.Application.24" << title + " [ B ]" << versions;
        QTest::newRow("first matching line") << "X.Application" << title + " [ A ]" << versions;
        // With no line matching, the window keeps the title it has without a list.
        QTest::newRow("case-sensitive") << "x.application"
                                        << "QUILLET" << versions;
        // An empty id fits the first line of the list.
        QTest::newRow("empty id takes the first tab") << "" << title + " [ A ]" << versions;
        // An id that starts a longer one on an earlier line names its own line.
        QTest::newRow("exact id over an earlier prefix") << "X.Application" << title + " [ A ]"
                                                         << "B\tX.Application.24\nA\tX.Application";
        // Two lines carry the same id, and the first in the file gives the name although "a" would
        // sort before "Z". The lines end in a lone carriage return, which must count as a line
        // break.
        QTest::newRow("two matches: file order") << "V.App" << title + " [ Z ]"
                                                 << "Z\tV.App\ra\tV.App\r";
    }
    void captionNamesTheTargetCad()
    {
        QFETCH(QString, progId);
        QFETCH(QString, caption);
        QFETCH(QString, list);
        Folder folder;
        // For the row with the empty id this writes "ProgID=", a key that is present but empty, so
        // the default ProgID does not step in.
        folder.settings(QStringLiteral("[Target]\nProgID=%1\n").arg(progId).toUtf8());
        writeFile(folder.path(QStringLiteral("TargetCAD_APIVersion.txt")),
                  encodeText(list, TextEncoding::Utf16LE, true));
        TForm88 form(folder.app(), folder.cad());
        QCOMPARE(form.windowTitle(), caption);
    }

    // Only a regular file is a list: a folder or a pipe in its place is no list, without a
    // message, and never waited on.
    void captionWithoutAListFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe") << "pipe";
    }
    void captionWithoutAListFile()
    {
        QFETCH(QString, kind);
        Folder folder;
        const QString path = folder.path(QStringLiteral("TargetCAD_APIVersion.txt"));
        if (kind == u"folder"_s)
            QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("TargetCAD_APIVersion.txt")));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Should the start-up wait on the pipe, a writer that opens and closes it lets it go.
        std::atomic<bool> done = false, released = false;
        // Waits in 100 rounds of 100 ms, about 10 seconds, and leaves early once the form has been
        // constructed.
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done && kind == u"pipe"_s) {
                // Set before the pipe is opened, so the flag is already true when the start-up
                // wakes. O_NONBLOCK makes an open without a reader fail at once instead of
                // blocking the watchdog in its turn.
                released = true;
                ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
            }
        });
        MessageRecorder recorder;
        {
            TForm88 form(folder.app(), folder.cad());
            // The thread is joined before the first check, because a failing check returns from
            // the case, and destroying a thread that is still joinable ends the process.
            done = true;
            watchdog.join();
            QVERIFY(!released);
            QCOMPARE(form.windowTitle(), QStringLiteral("QUILLET"));
            QCOMPARE(recorder.entries.size(), 0);
        }
        // FormDestroy was not called, so the filter registered at start is taken away by hand,
        // after the form is gone.
        cad::registerMessageFilter(nullptr);
    }

    // "CAD" lifts the dialog above the main window while it is open; OK names the target in the
    // caption, and the next start finds it in the list under the stored ProgID.
    void targetChosenInTheDialogNamesTheCaption()
    {
        Folder folder;
        // Declared outside the block, so it can still be asked after the form is destroyed.
        QPointer<QWidget> dialog;
        bool swapped = false;
        {
            TForm88 form(folder.app(), folder.cad());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Prepared before the click, because the click does not return until the dialog has
            // been closed.
            whenTargetDialogOpens(form, [&](TTargetCADForm& TargetCADForm) {
                dialog = &TargetCADForm;
                // Recorded here and checked after the click: a failing QVERIFY inside the callback
                // would leave the callback alone and not the case.
                swapped = !(form.windowFlags() & Qt::WindowStaysOnTopHint)
                    && (dialog->windowFlags() & Qt::WindowStaysOnTopHint);
                TargetCADForm.Edit1->insert(QStringLiteral("作図")); // as an input method commits it
                QTest::keyClicks(TargetCADForm.Edit2, QStringLiteral("Sakuzu.App"));
                TargetCADForm.SpeedButton1->click();
                TargetCADForm.Button1->click();
            });
            control<QToolButton>(form, "SpeedButton7").click();
            QVERIFY(swapped);
            QVERIFY(!dialog->isVisible());
            QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(!(dialog->windowFlags() & Qt::WindowStaysOnTopHint));
            // Right after the dialog the name stands without blanks inside the brackets; read from
            // the list at a start it has one on either side, as in the last comparison below.
            QCOMPARE(form.windowTitle(), QStringLiteral("ORDANEX 2025.02.24 [作図]"));
            QCOMPARE(form.currentProgId(), QStringLiteral("Sakuzu.App"));
            // The list is on disk as soon as the dialog is closed, before the settings are saved.
            QCOMPARE(readFile(folder.path(QStringLiteral("TargetCAD_APIVersion.txt"))),
                     encodeText(QStringLiteral("作図\tSakuzu.App\r\n"), TextEncoding::Legacy, false));
            // Stores the ProgID that the next window needs to find its line in the list.
            form.FormDestroy();
        }
        QVERIFY(!dialog); // the dialog goes with the window
        TForm88 next(folder.app(), folder.cad());
        QCOMPARE(next.windowTitle(), QStringLiteral("ORDANEX 2025.02.24 [ 作図 ]"));
        next.FormDestroy();
    }

    void listsPartsListsAndChoosesTheRemembered_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("chosen");
        // The item keeps the spelling of the file on disk, not the one remembered in the settings.
        QTest::newRow("case-insensitive") << "B.CSV"
                                          << "b.csv";
        // A remembered list that no longer exists leaves the first item chosen, just as an empty
        // name does.
        QTest::newRow("gone") << "old.csv"
                              << "A.CSV";
        QTest::newRow("none") << ""
                              << "A.CSV";
    }
    void listsPartsListsAndChoosesTheRemembered()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, chosen);
        Folder folder;
        for (const char* name : {"b.csv", "A.CSV", "c.txt"})
            writeFile(folder.path(QString::fromLatin1(name)), "1,x\n");
        // A folder with a matching name must not appear among the lists, and neither must c.txt.
        QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("d.csv")));
        folder.settings(QStringLiteral("[Ordanex]\nFileName=%1\n").arg(remembered).toUtf8());
        TForm88 form(folder.app(), folder.cad());
        QStringList items;
        for (int i = 0; i < control<QComboBox>(form, "ComboBox1").count(); ++i)
            items << control<QComboBox>(form, "ComboBox1").itemText(i);
        QCOMPARE(items, (QStringList{"A.CSV", "b.csv"}));
        QCOMPARE(control<QComboBox>(form, "ComboBox1").currentText(), chosen);
    }

    void aListTooLargeToWaitForLoadsOnceTheWindowIsUp()
    {
        Folder folder;
        const QByteArray line = "P-000001,bolt,M6,SUS304\n";
        // The line has 24 bytes, so 17825792 / 24 gives 742741 repeats. The division rounds down,
        // which leaves the file just below or at 17 MiB, apart from its short first line.
        const int lines = 17 * 1024 * 1024 / int(line.size());
        writeFile(folder.path(u"big.csv"_s), "first,line\n" + line.repeated(lines));
        folder.settings("[Ordanex]\nFileName=big.csv\n");
        TForm88 form(folder.app(), folder.cad());
        auto& grid = control<PartsGrid>(form, "StringGrid1");
        QCOMPARE(grid.RowCount(), 2); // the window did not wait for the list
        // The wait runs the event loop, in which the loading begins. The second condition covers a
        // load that finishes between two looks at the grid.
        QTRY_VERIFY(grid.isLoading() || grid.RowCount() > 2);
        QVERIFY(grid.waitForLoaded(120000));
        // The repeated lines, the "first,line" row and the grid's heading row: 742741 + 2 =
        // 742743. Rows count from 0, so the last one is lines + 1, checked below.
        QCOMPARE(grid.RowCount(), lines + 2);
        QCOMPARE(grid.Cells(1, 1), u"first"_s);
        QCOMPARE(grid.Cells(4, lines + 1), u"SUS304"_s);
    }

    void darkThemeOrTheDefaultLook()
    {
        const QPalette before = QApplication::palette();
        // An unknown style must be refused before anything changes, which the palette comparison
        // shows.
        QVERIFY(!applyDarkTheme(u"NoSuchStyle"_s));
        QCOMPARE(QApplication::palette(), before);
        // From here on the style and palette stay dark for the cases that follow, as nothing sets
        // them back.
        QVERIFY(applyDarkTheme());
        QCOMPARE(QApplication::style()->name().toLower(), u"fusion"_s);
        // Lightness runs from 0 to 255, so a value below 80 is clearly a dark background.
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 80);
    }

    void listsFilesByMask()
    {
        Folder folder;
        // The mask ignores case, takes in hidden files and has to match the whole name:
        // "b.csv.bak" and "c.csvx" contain .csv but do not end in it.
        for (const char* name : {"a.csv", ".hidden.CSV", "b.csv.bak", "c.csvx"})
            writeFile(folder.path(QString::fromLatin1(name)), "");
        QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("d.csv")));
        // The old entry shows that the result replaces the list's contents and is not appended to
        // them.
        QStringList list{QStringLiteral("stale")};
        ListFilesByMask(folder.dir.path(), QStringLiteral("*.csv"), list);
        // Sorted here, so the case does not depend on the order in which the files were listed.
        list.sort();
        QCOMPARE(list, (QStringList{".hidden.CSV", "a.csv"}));
    }

    // A settings file that exists but cannot be read: defaults, the error at start, and at exit
    // the write is refused so that whatever the file holds survives.
    void unreadableSettingsAreReportedAndKeptFromWrites_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder"
                                  << "file to open is a directory";
        QTest::newRow("a named pipe") << "pipe"
                                      << "not a regular file";
    }
    void unreadableSettingsAreReportedAndKeptFromWrites()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Folder folder;
        const QString ini = folder.path(QStringLiteral("ordanex.ini"));
        if (kind == "folder")
            QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("ordanex.ini")));
        else
            QVERIFY(::mkfifo(QFile::encodeName(ini).constData(), 0600) == 0);
        // Created before the form, because the first error is reported while the form is being
        // constructed.
        MessageRecorder recorder;
        TForm88 form(folder.app(), folder.cad());
        QCOMPARE(recorder.errors(), QStringList{QDir::toNativeSeparators(ini) + ": " + reason});
        QCOMPARE(form.currentProgId(), QStringLiteral("BricscadApp.AcadApplication"));
        QCOMPARE(control<QLineEdit>(form, "Edit9").text(), QStringLiteral("3.0"));
        // The start went on after the error, up to registering the filter.
        QVERIFY(cad::currentMessageFilter());
        // Emptied so that the next comparison sees the errors of the exit alone.
        recorder.clear();
        form.FormDestroy();
        QCOMPARE(recorder.errors(), QStringList{QDir::toNativeSeparators(ini) + " に書き込めません"});
        QCOMPARE(QFileInfo(ini).isDir(), kind == "folder");
        // For the pipe, isDir() is false either way, so this is the check that shows it was not
        // replaced by a regular file.
        QCOMPARE(QFileInfo(ini).isFile(), false);
        // Revoking is skipped after the failed write.
        QVERIFY(cad::currentMessageFilter());
        // The next case begins by requiring that no filter is registered.
        cad::registerMessageFilter(nullptr);
    }

    void messageFilterLivesFromStartToExit()
    {
        Folder folder;
        QVERIFY(!cad::currentMessageFilter());
        {
            TForm88 form(folder.app(), folder.cad());
            const auto filter = cad::currentMessageFilter();
            QVERIFY(filter);
            // For a busy server the answer is to wait 1000 ms and repeat the call, even after
            // 60000 ms have already passed: there is no limit on the total time.
            QCOMPARE(filter->RetryRejectedCall(0, 60000, cad::SERVERCALL_RETRYLATER), 1000);
            form.FormDestroy();
        }
        QVERIFY(!cad::currentMessageFilter());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"

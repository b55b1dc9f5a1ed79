/*
 * Runs CadFrame against fakes of the CAD application, the desktop and the main window, and checks
 * what it calls and in what order. A Rig wires the fakes together, and since they write to one
 * journal, the order between them shows in a single list. A test first sets the answers of the
 * fakes, then calls Rig::run(), which ends in CadFrame::run(), and compares outcome, messages or
 * journal. On the full path the frame gathers, connects, brings the CAD window to the front, runs
 * the body, finishes and shows the main window again.
 */
#include "FakeDispatch.h"
#include "FakeWindowSystem.h"

#include "cad/AutomationError.h"
#include "cad/CadConnection.h"
#include "cad/CadFrame.h"

#include <QtTest>

#include <stdexcept>

using namespace ordanex::cad;
using namespace Qt::StringLiterals;

namespace {

// The CAD application, the desktop and the main window, all journaling into one journal.
struct Rig {
    // Members are built in this order, and later ones use earlier ones: windows and mainWindow
    // take the journal of cad, connection takes locator and windows, frame takes connection and
    // mainWindow. Moving one above what it uses would hand out an object not yet built.
    fake::FakeCad cad;
    fake::FakeWindowSystem windows{cad.journal()};
    fake::FakeMainWindow mainWindow{cad.journal()};
    fake::FakeApplicationLocator locator;
    QStringList messages;
    CadConnection connection{locator, windows,
                             [this](const std::u16string& text) { messages << QString::fromStdU16String(text); }};
    CadFrame frame{connection, mainWindow};

    Rig() { locator.application = cad.app; }

    QStringList& journal() { return cad.journal(); }

    // An empty body or gather is replaced by one that journals its own name; a gather passed in
    // must write its own entry if the test wants to see it. Mind the order: body comes before
    // gather here, but after it in CadFrame::run().
    FrameOutcome run(CadOperation operation, bool minimizeWindow, const CadFrame::Body& body = {},
                     const CadFrame::Gather& gather = {})
    {
        const CadFrame::Gather somethingToWrite = [this] {
            journal() << u"gather"_s;
            return true;
        };
        const CadFrame::Body journalOnly = [this](CadDocument&) { journal() << u"body"_s; };
        return frame.run(operation, minimizeWindow, gather ? gather : somethingToWrite, body ? body : journalOnly);
    }
};

const QString CadWindow = QString::number(fake::CadWindow);
const QString Raise = u"win.bringToForeground(%1)"_s.arg(CadWindow);
const QStringList Escape{u"win.keyDown(27)"_s, u"win.sleep(5)"_s, u"win.keyUp(27)"_s};

} // namespace

class TestCadFrame : public QObject {
    Q_OBJECT

private slots:
    // The rules of the drawing operations, row by row as the operations are listed.
    void followsTheRuleOfEachOperation_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("minimizeWindow");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("escapeAgain");
        QTest::addColumn<bool>("waitAfterFinish");
        QTest::addColumn<bool>("finishProtected");
        QTest::addColumn<bool>("restored");

        using enum CadOperation;
        auto row = [](const char* name, CadOperation op, bool minimizeWindow) -> QTestData& {
            return QTest::newRow(name) << int(op) << minimizeWindow;
        };
        //                                                   min    Esc    200ms  prot.  restore
        row("Button1Click", OneLineText, true) << true << true << true << false << true;
        // showNormal is expected even though the window was not minimised: whether it is called
        // depends on the operation, not on the request.
        row("Button1Click, not asked", OneLineText, false) << false << true << true << false << true;
        row("SpeedButton4Click", PourAllLines, true) << true << false << false << true << true;
        row("SpeedButton8Click, not asked", PourOneLine, false) << false << false << false << true << true;
        // Minimises without being asked, while PolylineToText further down is asked and does not.
        row("SpeedButton9Click", Replace, false) << true << false << false << true << true;
        row("SpeedButton10Click cell", ReferenceCopyCell, false) << true << false << false << false << true;
        row("SpeedButton10Click row", ReferenceCopyRow, false) << true << false << false << true << true;
        row("SpeedButton11Click", PolylineToText, true) << false << false << false << true << false;
        row("SpeedButton12Click cell", CellTextsCell, false) << true << true << true << false << true;
        row("SpeedButton12Click row", CellTextsRow, false) << true << true << false << true << true;
    }
    void followsTheRuleOfEachOperation()
    {
        QFETCH(int, operation);
        QFETCH(bool, minimizeWindow);
        QFETCH(bool, minimized);
        QFETCH(bool, escapeAgain);
        QFETCH(bool, waitAfterFinish);
        QFETCH(bool, finishProtected);
        QFETCH(bool, restored);
        const auto op = CadOperation(operation);

        {
            Rig rig;
            QCOMPARE(rig.run(op, minimizeWindow), FrameOutcome::Done);

            QStringList expected;
            if (minimized)
                expected << u"main.minimize"_s;
            // The window handle is read again for each later Esc, but only this first round asks
            // whether the window is minimised. The 200 ms wait after the first Esc does not depend
            // on the operation.
            expected << u"gather"_s << u"app.ActiveDocument"_s << u"app.HWND"_s
                     << u"win.isMinimized(%1)"_s.arg(CadWindow) << Raise << u"win.foregroundWindow"_s << Escape
                     << u"win.sleep(200)"_s;
            if (escapeAgain)
                expected << u"app.HWND"_s << Raise << u"win.foregroundWindow"_s << Escape;
            expected << u"body"_s << u"app.HWND"_s << Raise << u"win.foregroundWindow"_s << Escape;
            if (waitAfterFinish)
                expected << u"win.sleep(200)"_s;
            if (restored)
                expected << u"main.showNormal"_s;
            QCOMPARE(rig.journal(), expected);
        }
        {
            // The CAD application ends during the body: only an unprotected finish fails.
            Rig rig;
            // The failing answer is set inside the body, so the reads of HWND before it still
            // succeed and only the finish meets the error.
            auto vanish = [&](CadDocument&) {
                rig.cad.app->forget(u"HWND").answer(u"HWND", fake::fail("切断されました"));
            };
            bool failed = false;
            try {
                rig.run(op, minimizeWindow, vanish);
            } catch (const AutomationError& e) {
                failed = true;
                QCOMPARE(QString::fromUtf8(e.what()), u"切断されました"_s);
            }
            QCOMPARE(failed, !finishProtected);
            QCOMPARE(rig.journal().contains(u"main.showNormal"_s), finishProtected && restored);
            // An error that leaves the finish skips showNormal. For OneLineText, asked to
            // minimise, true && !(false && true) means the window stays minimised; for
            // PourAllLines, true && !(true && true) means it has been shown again.
            QCOMPARE(rig.mainWindow.minimizedNow, minimized && !(finishProtected && restored));
        }
    }

    void rulesCoverEveryOperationOnce()
    {
        QCOMPARE(frameRules().size(), std::size_t(9));
        // Comparing addresses asks for more than equal content: frameRule() must return the entry
        // itself, and if two entries shared an operation, one of them would compare unequal. With
        // nine entries that makes nine different operations.
        for (const auto& rule : frameRules())
            QCOMPARE(&frameRule(rule.operation), &rule);
    }

    void stopsEarlyWhenThereIsNothingToDo_data()
    {
        QTest::addColumn<bool>("somethingToWrite");
        QTest::addColumn<QString>("progId");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("outcome");

        const auto defaultProgId = QString::fromStdU16String(std::u16string(DefaultProgID));
        QTest::newRow("nothing to write")
            << false << defaultProgId << true << QStringList() << int(FrameOutcome::NothingToWrite);
        // Of these rows only a ProgID that names no class gives a message; a known application
        // that is not running ends the frame quietly with the same outcome.
        QTest::newRow("not running") << true << defaultProgId << false << QStringList()
                                     << int(FrameOutcome::NotAvailable);
        QTest::newRow("empty ProgID") << true << QString() << true
                                      << QStringList{u"ProgID（クラス文字列）: \"\" は無効です．"_s}
                                      << int(FrameOutcome::NotAvailable);
        QTest::newRow("unregistered ProgID")
            << true << u"Nowhere.Application"_s << true
            << QStringList{u"ProgID（クラス文字列）: \"Nowhere.Application\" は無効です．"_s}
            << int(FrameOutcome::NotAvailable);
    }
    void stopsEarlyWhenThereIsNothingToDo()
    {
        QFETCH(bool, somethingToWrite);
        QFETCH(QString, progId);
        QFETCH(bool, running);
        QFETCH(QStringList, messages);
        QFETCH(int, outcome);

        Rig rig;
        rig.connection.CurrentProgID = progId.toStdU16String();
        if (!running)
            rig.locator.running.clear();
        const auto result = rig.run(CadOperation::Replace, true, {}, [&] {
            rig.journal() << u"gather"_s;
            return somethingToWrite;
        });
        QCOMPARE(int(result), outcome);
        QCOMPARE(rig.messages, messages);
        // The journal is the same for all four rows: gather runs before the connection is tried,
        // no call reaches the CAD application, and the main window comes back.
        QCOMPARE(rig.journal(), (QStringList{u"main.minimize"_s, u"gather"_s, u"main.showNormal"_s}));
    }

    // Errors before the body reach the caller's guard; the minimised window stays minimised.
    void failuresBeforeTheBodyPropagate_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("gather") << u"gather"_s << u"列番号が不正です"_s;
        QTest::newRow("server ended") << u"vanished"_s << u"操作対象のアプリケーションが見つかりません"_s;
        QTest::newRow("no drawing open") << u"no drawing"_s << u"図面が開かれていません"_s;
    }
    void failuresBeforeTheBodyPropagate()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);

        Rig rig;
        // Unlike an empty running list, which gives NotAvailable, this makes the run end in an
        // exception.
        rig.locator.vanished = failure == u"vanished"_s;
        if (failure == u"no drawing"_s)
            rig.cad.app->forget(u"ActiveDocument").answer(u"ActiveDocument", fake::fail(text.toStdString()));
        const CadFrame::Gather gather = [&]() -> bool {
            if (failure == u"gather"_s)
                throw std::runtime_error(text.toStdString());
            return true;
        };
        bool bodyRan = false;
        try {
            rig.run(
                CadOperation::Replace, true, [&](CadDocument&) { bodyRan = true; }, gather);
            QFAIL("the failure should propagate");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), text);
        }
        QVERIFY(!bodyRan);
        QVERIFY(rig.mainWindow.minimizedNow);
        // Nothing has touched the desktop yet and the main window has not been shown again; only()
        // picks the journal entries that match the given texts.
        QCOMPARE(fake::only(rig.journal(), {u"win."_s, u"main.showNormal"_s}), QStringList());
    }

    void escapeOnlyWhenTheCadWindowIsInFront_data()
    {
        QTest::addColumn<bool>("cadMinimized");
        QTest::addColumn<bool>("foregroundKept");
        QTest::addColumn<QStringList>("desktop");
        QTest::addColumn<bool>("cadWindow");

        const QString isMinimized = u"win.isMinimized(%1)"_s.arg(CadWindow);
        const QString front = u"win.foregroundWindow"_s;
        QTest::newRow("in front") << false << false
                                  << (QStringList{isMinimized, Raise, front} << Escape << u"win.sleep(200)"_s << Raise
                                                                             << front << Escape << u"body"_s << Raise
                                                                             << front << Escape << u"win.sleep(200)"_s)
                                  << true;
        // Restoring happens once, before the first raise; the later rounds raise the window
        // without asking again.
        QTest::newRow("minimised") << true << false
                                   << (QStringList{isMinimized, u"win.restore(%1)"_s.arg(CadWindow), Raise, front}
                                       << Escape << u"win.sleep(200)"_s << Raise << front << Escape << u"body"_s
                                       << Raise << front << Escape << u"win.sleep(200)"_s)
                                   << true;
        // The raise does not take effect here, so Esc would go to the other program. Each of the
        // three rounds checks the foreground window, then sends no key and skips its wait.
        QTest::newRow("another program keeps the front")
            << false << true << QStringList{isMinimized, Raise, front, Raise, front, u"body"_s, Raise, front} << true;
        // Handle 0 is no window: nothing is restored, raised or typed into, and nothing waits.
        QTest::newRow("no window") << true << false << QStringList{u"body"_s} << false;
    }
    void escapeOnlyWhenTheCadWindowIsInFront()
    {
        QFETCH(bool, cadMinimized);
        QFETCH(bool, foregroundKept);
        QFETCH(QStringList, desktop);
        QFETCH(bool, cadWindow);

        Rig rig;
        if (!cadWindow)
            rig.cad.app->forget(u"HWND").answer(u"HWND", std::int32_t(0));
        // With no CAD window, NoWindow itself is marked as minimised, so a frame that did not stop
        // at it would leave a win.restore entry in the journal.
        if (cadMinimized)
            rig.windows.minimized.insert(cadWindow ? fake::CadWindow : ordanex::cad::NoWindow);
        rig.windows.foregroundKept = foregroundKept;
        // Esc again and the wait after the final Esc: every Esc and wait this frame can make.
        QCOMPARE(rig.run(CadOperation::OneLineText, false), FrameOutcome::Done);
        QCOMPARE(fake::only(rig.journal(), {u"win."_s, u"body"_s}), desktop);
    }

    void cancelledPickEndsTheBodySilently()
    {
        Rig rig;
        rig.cad.util->answer(u"GetSubEntity", fake::fail("キャンセル"));
        const auto outcome = rig.run(CadOperation::Replace, false, [&](CadDocument& doc) {
            doc.Utility().GetSubEntity(u"属性、または TEXT を選択 \"M6\" < 終了 > : ");
            rig.journal() << u"after the pick"_s;
        });
        QCOMPARE(outcome, FrameOutcome::BodyFailed);
        QVERIFY(rig.messages.isEmpty());
        QVERIFY(!rig.journal().contains(u"after the pick"_s));
        // The finish still goes through after a failed body, Esc included, and then the main
        // window is shown. Replace has no wait after its final Esc.
        QCOMPARE(
            rig.journal().mid(rig.journal().indexOf(u"doc.Utility"_s)),
            (QStringList{
                 u"doc.Utility"_s,
                 u"util.GetSubEntity(empty, empty, empty, empty, \"属性、または TEXT を選択 \"M6\" < 終了 > : \")"_s,
                 u"app.HWND"_s, Raise, u"win.foregroundWindow"_s}
             << Escape << u"main.showNormal"_s));
    }

    // An undo group the body leaves open is closed before the frame goes on.
    void closesAnUndoGroupLeftOpen_data()
    {
        QTest::addColumn<bool>("addTextFails");
        QTest::addColumn<bool>("bodyCatches");
        QTest::addColumn<bool>("endRefused");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("outcome");

        const QString start = u"doc.StartUndoMark()"_s;
        const QString add = u"ms.AddText(\"A\", (0, 0, 0), 3.0)"_s;
        const QString end = u"doc.EndUndoMark()"_s;
        const QString finish = u"app.HWND"_s;
        // The four rows expect the same calls, but not from the same caller. Where AddText()
        // fails, the body never reaches its own EndUndoMark() and the one in the list comes from
        // the frame; in the last row it comes from the body, and the frame must not add a second.
        QTest::newRow("body fails inside the group")
            << true << false << false << QStringList{start, add, end, finish} << int(FrameOutcome::BodyFailed);
        // Here the body returns normally with the group still open, so the frame cannot rely on an
        // exception to know that it has to close it.
        QTest::newRow("body swallows the failure")
            << true << true << false << QStringList{start, add, end, finish} << int(FrameOutcome::Done);
        // The refusal to close is not passed on: the outcome is still BodyFailed and the finish
        // follows.
        QTest::newRow("closing refused") << true << false << true << QStringList{start, add, end, finish}
                                         << int(FrameOutcome::BodyFailed);
        QTest::newRow("body closes its group")
            << false << false << false << QStringList{start, add, end, finish} << int(FrameOutcome::Done);
    }
    void closesAnUndoGroupLeftOpen()
    {
        QFETCH(bool, addTextFails);
        QFETCH(bool, bodyCatches);
        QFETCH(bool, endRefused);
        QFETCH(QStringList, calls);
        QFETCH(int, outcome);

        Rig rig;
        if (addTextFails)
            rig.cad.ms->answer(u"AddText", fake::fail("値が不正です"));
        else
            rig.cad.ms->answer(u"AddText", rig.cad.entity(u"t"_s));
        if (endRefused)
            rig.cad.doc->answer(u"EndUndoMark", fake::fail("拒否されました"));
        const auto result = rig.run(CadOperation::Replace, false, [&](CadDocument& doc) {
            // When AddText() throws, EndUndoMark() below is skipped, which is what leaves the
            // group open.
            try {
                doc.StartUndoMark();
                doc.ModelSpace().AddText(u"A", Point{}, 3.0);
                doc.EndUndoMark();
            } catch (const AutomationError&) {
                if (!bodyCatches)
                    throw;
            }
        });
        QCOMPARE(int(result), outcome);
        // Replace sends no second Esc, so HWND is read once before the body. With an operation
        // that does, such as OneLineText, dropping one entry below would not be enough.
        const QStringList seen =
            fake::only(rig.journal(), {u"doc.StartUndoMark"_s, u"doc.EndUndoMark"_s, u"ms.AddText"_s, u"app.HWND"_s});
        // The first HWND read is the activation's, before the body.
        QCOMPARE(seen.mid(1), calls);
        QCOMPARE(rig.journal().last(), u"main.showNormal"_s);
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included here,
// after it.
QTEST_GUILESS_MAIN(TestCadFrame)
#include "tst_cadframe.moc"

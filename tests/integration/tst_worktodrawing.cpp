// Pouring the work lines into a drawing of the drawing server, one per click or all in one run,
// into picked texts or into frames of picked lines and polylines; the picks queued in advance.
#include "DrawingScenarios.h"
#include "ToolWithDrawServer.h"
#include "WindowControls.h"

#include "app/ORDANEXUnit.h"
#include "cad/AutomationError.h"
#include "editor/TextEditor.h"
#include "textcreate/TextFrame.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace ordanex;
using namespace controls;
using drawingscenarios::textPrompt;
using namespace Qt::StringLiterals;

namespace {

const QString ProgId = u"Ordanex.Test.Work"_s;

// Three texts, a block with an attribute, a circle; a rectangle of four lines (0,0)-(100,10);
// two polylines whose union is (0,20)-(100,30); a flat polyline.
const QByteArray Drawing = R"({"entities": [
  {"handle": "A1", "type": "TEXT", "text": "t1", "insertion": [0, 100], "height": 2.5},
  {"handle": "A2", "type": "TEXT", "text": "t2", "insertion": [0, 110], "height": 2.5},
  {"handle": "A3", "type": "TEXT", "text": "t3", "insertion": [0, 120], "height": 2.5},
  {"handle": "B1", "type": "INSERT", "name": "PART", "insertion": [50, 100], "attributes": [
    {"handle": "B2", "tag": "NO", "text": "1", "insertion": [55, 100], "height": 2.5}]},
  {"handle": "C1", "type": "CIRCLE", "center": [80, 100], "radius": 5},
  {"handle": "D1", "type": "LINE", "start": [0, 0], "end": [100, 0]},
  {"handle": "D2", "type": "LINE", "start": [100, 0], "end": [100, 10]},
  {"handle": "D3", "type": "LINE", "start": [100, 10], "end": [0, 10]},
  {"handle": "D4", "type": "LINE", "start": [0, 10], "end": [0, 0]},
  {"handle": "E1", "type": "LWPOLYLINE", "vertices": [[0, 20], [60, 20], [60, 30], [0, 30]], "closed": true},
  {"handle": "E2", "type": "LWPOLYLINE", "vertices": [[40, 20], [100, 20], [100, 28], [40, 28]], "closed": true},
  {"handle": "EF", "type": "LWPOLYLINE", "vertices": [[0, 40], [100, 40]]}
]})";

// The texts of the drawing that were not in the fixture.
QJsonArray newTexts(const QJsonObject& drawing)
{
    // Only the top level of the entity list is searched, so attribute B2, which sits inside block
    // B1, is not counted. The three handles repeat the TEXT entities of Drawing: a TEXT added
    // there must be added here too, or the frame tests count it as newly created.
    static const QStringList fixture{u"A1"_s, u"A2"_s, u"A3"_s};
    QJsonArray out;
    for (const auto& e : drawing["entities"].toArray())
        if (e.toObject()["type"] == u"TEXT"_s && !fixture.contains(e.toObject()["handle"].toString()))
            out.append(e);
    return out;
}

} // namespace

// Apart from the direct call to CreateFrameText, the tests drive the open window as a user would:
// click, then compare the drawing, the prompts and the current line. SpeedButton8 pours one line
// and SpeedButton4 a run of lines; CheckBox1 switches from picked texts to frames. A click returns
// only when its picks are answered, so the answers are queued before it, or come from a second
// thread in the two tests that look at the waiting itself.
class TestWorkToDrawing : public QObject, public ToolWithDrawServer {
    Q_OBJECT

public:
    TestWorkToDrawing() : ToolWithDrawServer({ProgId, Drawing, {}}) {}

private slots:
    void initTestCase()
    {
        // When this check fails, Qt Test skips the test functions, so none of them runs without a
        // server.
        QString error;
        QVERIFY2(startServer(&error), qPrintable(error));
    }

    void init()
    {
        openWindow();
        control<QCheckBox>(*form_, "CheckBox1").setChecked(false);
        control<QCheckBox>(*form_, "CheckBox2").setChecked(true);
        setWorkLines({u"A"_s, u"B"_s, u"C"_s});
        before_ = server_->drawingJson();
        promptsBefore_ = int(server_->prompts().size());
    }

    void cleanup()
    {
        // Qt Test runs these checks after each test function and each data row, so cancelled picks
        // and refused texts must also leave no undo group open and the window restored.
        QCOMPARE(server_->openUndoGroups(), 0);
        QVERIFY(recorder_.entries.isEmpty());
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
        closeWindow();
    }

    void pourOneLinePoursTheLinesOneByOne()
    {
        // The spaces around B separate what is shown from what is written: the box keeps them,
        // while the prompt and the drawing get the trimmed text.
        setWorkLines({u"A"_s, u"  B  "_s, u"C"_s});
        server_->pickEntity(u"A1"_s);
        server_->pickEntity(u"A2"_s);
        server_->pickEntity(u"A3"_s);
        server_->pickEntity(u"B2"_s);
        const int groups = server_->undoGroups();

        control<QToolButton>(*form_, "SpeedButton8").click();
        QCOMPARE(text(u"A1"_s), u"A"_s);
        expectCurrentLine(2, u"  B  "_s, u"2"_s); // the next line as it stands
        control<QToolButton>(*form_, "SpeedButton8").click();
        QCOMPARE(text(u"A2"_s), u"B"_s); // written trimmed
        expectCurrentLine(3, u"C"_s, u"3"_s);
        control<QToolButton>(*form_, "SpeedButton8").click();
        QCOMPARE(text(u"A3"_s), u"C"_s);
        expectCurrentLine(3, u"C"_s, u"3"_s); // the last line stays
        control<QToolButton>(*form_, "SpeedButton8").click();
        QCOMPARE(text(u"B2"_s), u"C"_s);

        QCOMPARE(newPrompts(),
                 (QStringList{textPrompt(u"A"_s), textPrompt(u"B"_s), textPrompt(u"C"_s), textPrompt(u"C"_s)}));
        // Each click in text mode makes one undo group of its own, the repeated last line
        // included, so the operator can take back one line at a time.
        QCOMPARE(server_->undoGroups(), groups + 4);
    }

    // What one click leaves behind, by the answer to its pick.
    void pourOneLineByTheAnswer_data()
    {
        QTest::addColumn<QString>("answer"); // a handle, "nothing" or "cancel"
        QTest::addColumn<bool>("advances");
        // The line is used up by an answer even if nothing could be written; only a cancelled pick
        // keeps it for the next click.
        QTest::newRow("attribute: only it changes") << "B2" << true;
        QTest::newRow("circle: nothing written") << "C1" << true;
        QTest::newRow("empty pick") << "nothing" << true;
        QTest::newRow("cancelled pick") << "cancel" << false;
    }
    void pourOneLineByTheAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(bool, advances);
        answerWith(answer);
        control<QToolButton>(*form_, "SpeedButton8").click();
        // Here the drawing does change, so the neighbours are checked one by one. The expected
        // text comes from the digit of the handle: for "A2", h[1] is '2', which gives "t2".
        if (answer == u"B2") {
            QCOMPARE(text(u"B2"_s), u"A"_s);
            for (const char* h : {"A1", "A2", "A3"})
                QCOMPARE(text(QString::fromLatin1(h)), u"t"_s + QChar::fromLatin1(h[1]));
        } else {
            // Comparing the whole drawing as JSON also catches a change to an entity the test does
            // not name.
            QCOMPARE(server_->drawingJson(), before_);
        }
        if (advances)
            expectCurrentLine(2, u"B"_s, u"2"_s);
        else
            expectCurrentLine(1, u"A"_s, u"1"_s);
    }

    void pourAllLinesPoursEveryLine()
    {
        server_->pickEntity(u"A1"_s);
        server_->pickEntity(u"A2"_s);
        server_->pickEntity(u"B2"_s);
        const int groups = server_->undoGroups();
        control<QToolButton>(*form_, "SpeedButton4").click();
        QCOMPARE(text(u"A1"_s), u"A"_s);
        QCOMPARE(text(u"A2"_s), u"B"_s);
        QCOMPARE(text(u"B2"_s), u"C"_s);
        expectCurrentLine(3, u"C"_s, u"3"_s);
        QCOMPARE(server_->undoGroups(), groups + 3);
        QCOMPARE(newPrompts(), (QStringList{textPrompt(u"A"_s), textPrompt(u"B"_s), textPrompt(u"C"_s)}));
    }

    void pourAllLinesStopsWhereTheOperatorStops_data()
    {
        QTest::addColumn<QString>("secondAnswer");
        // Both answers end the run. This differs from a single click, where an empty pick still
        // moves on to the next line.
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("empty pick") << "nothing";
    }
    void pourAllLinesStopsWhereTheOperatorStops()
    {
        QFETCH(QString, secondAnswer);
        server_->pickEntity(u"A1"_s);
        answerWith(secondAnswer);
        control<QToolButton>(*form_, "SpeedButton4").click();
        QCOMPARE(text(u"A1"_s), u"A"_s);
        expectCurrentLine(2, u"B"_s, u"2"_s);
        QCOMPARE(newPrompts().size(), 2);

        // Line 2 was not written: one line at a time goes on from there.
        server_->pickEntity(u"A2"_s);
        control<QToolButton>(*form_, "SpeedButton8").click();
        QCOMPARE(text(u"A2"_s), u"B"_s);
        expectCurrentLine(3, u"C"_s, u"3"_s);
    }

    void pourAllLinesUsesUpALineOnAnotherKind()
    {
        // A pick of the wrong kind neither stops the run nor repeats the line. The circle uses up
        // A, so B goes to A2 and C to A3, while A1 keeps t1. The second prompt already asks for B.
        server_->pickEntity(u"C1"_s);
        server_->pickEntity(u"A2"_s);
        server_->pickEntity(u"A3"_s);
        control<QToolButton>(*form_, "SpeedButton4").click();
        QCOMPARE(text(u"A1"_s), u"t1"_s);
        QCOMPARE(text(u"A2"_s), u"B"_s);
        QCOMPARE(text(u"A3"_s), u"C"_s);
        QCOMPARE(newPrompts().at(1), textPrompt(u"B"_s));
    }

    void pourAllLinesStopsAtABlankLine_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("picks");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("label");
        QTest::newRow("A, blank, C") << QStringList{u"A"_s, u" \t"_s, u"C"_s} << 1 << 2 << u"1"_s;
        // The label keeps what it showed before the click.
        QTest::newRow("blank first line") << QStringList{u""_s, u"B"_s} << 0 << 1 << u"7"_s;
    }
    void pourAllLinesStopsAtABlankLine()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, picks);
        QFETCH(int, caret);
        QFETCH(QString, label);
        // The lines are set without setWorkLines, whose click handler would refresh the box and
        // the label. "X" and "7" are markers instead: A1 must receive A, which shows that the run
        // reads the editor and not the box, and a 7 still in the label shows that it was not
        // touched.
        control<TextEditor>(*form_, "SynEdit2").setLines(lines);
        control<QLineEdit>(*form_, "Edit2").setText(u"X"_s);
        control<QLabel>(*form_, "Label1").setText(u"7"_s);
        if (picks)
            server_->pickEntity(u"A1"_s);
        control<QToolButton>(*form_, "SpeedButton4").click();
        QCOMPARE(newPrompts().size(), picks);
        QCOMPARE(text(u"A1"_s), picks ? u"A"_s : u"t1"_s);
        // The box must end up empty for both rows. QCOMPARE treats a null QString and an empty one
        // as equal.
        expectCurrentLine(caret, QString(), label);
        // With a blank box there is nothing to pour, so both buttons must be disabled.
        QVERIFY(!anyControl<QToolButton>(*form_, "SpeedButton8").isEnabled());
        QVERIFY(!anyControl<QToolButton>(*form_, "SpeedButton4").isEnabled());
    }

    void pourOneLineInFrameModeFillsThePolylines()
    {
        control<QCheckBox>(*form_, "CheckBox1").setChecked(true);
        // One selection answers the single pick, and both polylines together form one frame, not
        // two.
        server_->select({u"E1"_s, u"E2"_s});
        const int groups = server_->undoGroups();
        control<QToolButton>(*form_, "SpeedButton8").click();
        QCOMPARE(newPrompts(), QStringList{u"作成文字=A"_s});
        const QJsonArray texts = newTexts(server_->drawing());
        QCOMPARE(texts.size(), 1);
        const QJsonObject t = texts.first().toObject();
        QCOMPARE(t["text"].toString(), u"A"_s);
        QCOMPARE(t["alignment"].toInt(), 9);
        // The point is the left edge of the union at mid height: x = 0, y = (20 + 30) / 2 = 25.
        // The text height is that of the frame, 30 - 20 = 10, although E2 alone is only 8 high.
        QCOMPARE(t["alignmentPoint"].toArray(), (QJsonArray{0, 25, 0}));
        QCOMPARE(t["height"].toDouble(), 10.0);
        QCOMPARE(t["rotation"].toDouble(), 0.0);
        // The frame is replaced by its text: the picked polylines must be gone from the drawing.
        QVERIFY(server_->entity(u"E1"_s).isEmpty());
        QVERIFY(server_->entity(u"E2"_s).isEmpty());
        QCOMPARE(server_->undoGroups(), groups); // frame texts of the work area get no group
        expectCurrentLine(2, u"B"_s, u"2"_s);
    }

    // Frame mode of one line: whatever the selection gives, the line moves on.
    void pourOneLineInFrameModeMovesOnWithoutAText_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::newRow("nothing selected") << QStringList{};
        // A single click in frame mode takes polylines only. The same four lines do make a frame
        // when the whole run is poured.
        QTest::newRow("lines are not polylines") << QStringList{u"D1"_s, u"D2"_s, u"D3"_s, u"D4"_s};
        // Both vertices of EF lie at y = 40, so the text height works out as 40 - 40 = 0.
        QTest::newRow("flat polyline: height 0 refused") << QStringList{u"EF"_s};
    }
    void pourOneLineInFrameModeMovesOnWithoutAText()
    {
        QFETCH(QStringList, selection);
        control<QCheckBox>(*form_, "CheckBox1").setChecked(true);
        if (selection.isEmpty())
            server_->nothing();
        else
            server_->select(selection);
        control<QToolButton>(*form_, "SpeedButton8").click();
        // The picked entities must survive as well: they may be erased only when a text takes
        // their place.
        QCOMPARE(server_->drawingJson(), before_);
        expectCurrentLine(2, u"B"_s, u"2"_s);
    }

    void pourAllLinesInFrameModeTakesLinesAndPolylines()
    {
        control<QCheckBox>(*form_, "CheckBox1").setChecked(true);
        // The three answers serve A, B and C in that order. The first is made of LINE entities,
        // which this button accepts along with polylines.
        server_->select({u"D1"_s, u"D2"_s, u"D3"_s, u"D4"_s});
        server_->select({u"E1"_s, u"E2"_s});
        server_->nothing();
        control<QToolButton>(*form_, "SpeedButton4").click();
        QCOMPARE(newPrompts(), (QStringList{u"作成文字=A"_s, u"作成文字=B"_s, u"作成文字=C"_s}));
        const QJsonArray texts = newTexts(server_->drawing());
        QCOMPARE(texts.size(), 2);
        const QJsonObject a = texts.at(0).toObject();
        QCOMPARE(a["text"].toString(), u"A"_s);
        // The rectangle spans y from 0 to 10, so the text sits at x = 0, y = 5 with height 10.
        QCOMPARE(a["alignmentPoint"].toArray(), (QJsonArray{0, 5, 0}));
        QCOMPARE(a["height"].toDouble(), 10.0);
        QCOMPARE(texts.at(1).toObject()["text"].toString(), u"B"_s);
        for (const char* h : {"D1", "D2", "D3", "D4", "E1", "E2"})
            QVERIFY2(server_->entity(QString::fromLatin1(h)).isEmpty(), h);
        expectCurrentLine(3, u"C"_s, u"3"_s); // nothing selected for C
    }

    void pourAllLinesInFrameModeStopsAtARefusedText()
    {
        control<QCheckBox>(*form_, "CheckBox1").setChecked(true);
        server_->select({u"EF"_s});
        control<QToolButton>(*form_, "SpeedButton4").click();
        QCOMPARE(newPrompts().size(), 1);
        QCOMPARE(server_->drawingJson(), before_);
        expectCurrentLine(1, u"A"_s, u"1"_s);
    }

    // With an undo group, a text the CAD application refuses leaves no group open and the
    // picked polyline in place.
    void aRefusedFrameTextClosesItsUndoGroup()
    {
        server_->select({u"EF"_s});
        const int groups = server_->undoGroups();
        // CreateFrameText is called directly, with its last argument true, because pouring from
        // the work area asks for no undo group and so would not reach this case.
        cad::CadConnection& connection = form_->connection();
        QVERIFY(connection.CadIsAvailable());
        const cad::CadDocument document = connection.AttachToCad().ActiveDocument();
        const cad::CadSelectionSet selection = document.ActiveSelectionSet();
        // Entities left over from an earlier selection would otherwise count towards the frame.
        selection.Clear();
        const cad::EntityFilter polylines(u"*POLYLINE");
        QVERIFY_THROWS_EXCEPTION(
            cad::AutomationError,
            textcreate::CreateFrameText(document, selection, polylines, u"POLYLINE -> 作成文字 = A", u"A", true));
        QCOMPARE(server_->openUndoGroups(), 0);
        // The count grows by one although no text was made: the group was opened before the
        // refusal and closed while the exception passed through.
        QCOMPARE(server_->undoGroups(), groups + 1);
        QCOMPARE(server_->drawingJson(), before_);
    }

    void theWindowIsMinimizedWhileItPicksOnlyWithCheckBox2_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::newRow("ticked") << true;
        QTest::newRow("not ticked") << false;
    }
    void theWindowIsMinimizedWhileItPicksOnlyWithCheckBox2()
    {
        QFETCH(bool, ticked);
        control<QCheckBox>(*form_, "CheckBox2").setChecked(ticked);
        // It starts as the opposite of the expected value, so the comparison fails if the thread
        // never records the window state.
        bool minimizedDuringPick = !ticked;
        // Answers the pick from another thread while the click waits in it.
        std::thread answer([&] {
            waitForPrompt();
            minimizedDuringPick = form_->windowState() & Qt::WindowMinimized;
            server_->pickEntity(u"A1"_s);
        });
        control<QToolButton>(*form_, "SpeedButton8").click();
        // The flag is written by the other thread, so it may be read only after the join.
        answer.join();
        QCOMPARE(minimizedDuringPick, ticked);
        QCOMPARE(text(u"A1"_s), u"A"_s);
    }

    // While a pick waits, the tool's own events stay waiting: a second click cannot start a
    // second pour inside the first.
    void theToolDoesNotReactWhileAPickWaits()
    {
        // These flags need no locking: the timer's function runs on the main thread, as does the
        // code below. The timer is due at once, so it would fire inside the first click if the
        // pick handled the tool's events, and would then find picking still true.
        bool picking = true;
        bool firedWhilePicking = false;
        bool fired = false;
        QTimer::singleShot(0, form_.get(), [&] {
            fired = true;
            firedWhilePicking = picking;
            control<QToolButton>(*form_, "SpeedButton8").click(); // the second click, after the first has ended
        });
        std::thread answer([&] {
            waitForPrompt();
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time for the timer
            server_->pickEntity(u"A1"_s);
            // This pick is queued ahead for the second click, which comes from the timer after the
            // first has ended and would otherwise wait without an answer.
            server_->pickEntity(u"A2"_s);
        });
        control<QToolButton>(*form_, "SpeedButton8").click();
        picking = false;
        answer.join();
        QTRY_VERIFY(fired);
        QVERIFY(!firedWhilePicking);
        QCOMPARE(text(u"A1"_s), u"A"_s);
        QCOMPARE(text(u"A2"_s), u"B"_s);
    }

    void nothingToPourOrNoCadApplication()
    {
        control<QLineEdit>(*form_, "Edit2").setText(u"  "_s);
        anyControl<QToolButton>(*form_, "SpeedButton8").click(); // disabled: no click reaches the handler
        // The handlers are also called directly, past the disabled buttons, and must find for
        // themselves that a blank box leaves nothing to ask for.
        form_->SpeedButton8Click();
        form_->SpeedButton4Click();
        QCOMPARE(newPrompts().size(), 0);

        // From here on the CAD application is gone. Both clicks must return and leave the caret,
        // the box and the label as they were.
        server_->stop();
        control<QLineEdit>(*form_, "Edit2").setText(u"A"_s);
        control<QToolButton>(*form_, "SpeedButton8").click();
        control<QToolButton>(*form_, "SpeedButton4").click();
        expectCurrentLine(1, u"A"_s, u"1"_s);
        QString error;
        // The server has to run again with the drawing open, because cleanup and the following
        // tests use it.
        QVERIFY2(server_->start(&error), qPrintable(error));
        server_->open(drawingPath_);
    }

    void anEmptyWorkAreaAsksNothing()
    {
        // The box is filled by hand so that the button is enabled. The run still finds no line in
        // the editor and ends without a prompt.
        control<TextEditor>(*form_, "SynEdit2").setLines({});
        control<QLineEdit>(*form_, "Edit2").setText(u"A"_s);
        control<QToolButton>(*form_, "SpeedButton4").click();
        QCOMPARE(newPrompts().size(), 0);
        QCOMPARE(server_->drawingJson(), before_);
    }

private:
    void setWorkLines(const QStringList& lines)
    {
        control<TextEditor>(*form_, "SynEdit2").setLines(lines);
        control<TextEditor>(*form_, "SynEdit2").setCaretY(1);
        form_->SynEdit2Click();
    }

    void answerWith(const QString& answer)
    {
        // Queues exactly one answer. Anything other than the two words is taken as the handle of
        // the entity to pick.
        if (answer == u"nothing")
            server_->nothing();
        else if (answer == u"cancel")
            server_->cancel();
        else
            server_->pickEntity(answer);
    }

    // Also finds attributes by their own handle, such as B2. A missing entity gives an empty
    // string, not a failure.
    QString text(const QString& handle) const { return server_->entity(handle)["text"].toString(); }

    QStringList newPrompts() const { return server_->prompts().mid(promptsBefore_); }

    // From a thread of the test while its main thread waits in a pick; gives up after 10 s.
    void waitForPrompt() const
    {
        // On a timeout it returns without a failure. The callers then queue their picks anyway, so
        // the main thread is not left waiting.
        for (int i = 0; i < 1000 && newPrompts().isEmpty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    void expectCurrentLine(int caret, const QString& box, const QString& label)
    {
        // A failed QCOMPARE leaves only this helper. The test is marked as failed, but the caller
        // runs on.
        QCOMPARE(control<TextEditor>(*form_, "SynEdit2").caretY(), caret);
        QCOMPARE(control<QLineEdit>(*form_, "Edit2").text(), box);
        QCOMPARE(control<QLabel>(*form_, "Label1").text(), label);
    }

    QString before_;
    // The number of prompts the server had recorded before the test; newPrompts leaves that many
    // out.
    int promptsBefore_ = 0;
};

// The tests need widgets, so this macro creates the full application object and not just the core
// one.
QTEST_MAIN(TestWorkToDrawing)
#include "tst_worktodrawing.moc"

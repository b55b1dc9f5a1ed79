// The CAD application misbehaving while the tool works in it: busy for seconds, gone in the
// middle of a pick, refusing a value halfway through a row, the drawing closed between two
// operations. The tool neither crashes nor hangs, and leaves no undo group open.
#include "ToolWithDrawServer.h"
#include "WindowControls.h"

#include "app/ORDANEXUnit.h"
#include "editor/TextEditor.h"
#include "partslist/PartsGrid.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <functional>
#include <thread>

using namespace ordanex;
using namespace controls;
using namespace Qt::StringLiterals;

namespace {

const QString ProgId = u"Ordanex.Test.Faults"_s;

const QByteArray Drawing = R"({"entities": [
  {"handle": "A1", "type": "TEXT", "text": "a", "insertion": [10, 0], "height": 2.5},
  {"handle": "A2", "type": "TEXT", "text": "b", "insertion": [30, 0], "height": 2.5},
  {"handle": "A3", "type": "TEXT", "text": "c", "insertion": [50, 0], "height": 2.5}
]})";

const QByteArray PartsList = "1,BOLT,M6,SUS304\r\n2,NUT,M8,SS400\r\n";

// Acts from another thread once the server has shown one more prompt: the test's own thread
// is then waiting inside the tool's call, as the operator's would be.
class AtNextPrompt {
public:
    AtNextPrompt(const DrawServerProcess& server, std::function<void()> action)
        : thread_([&server, action = std::move(action), shown = server.prompts().size()] {
              QElapsedTimer waited;
              waited.start();
              while (server.prompts().size() == shown && waited.elapsed() < 10000)
                  QThread::msleep(20);
              action();
          })
    {}
    ~AtNextPrompt() { thread_.join(); }

private:
    std::thread thread_;
};

} // namespace

class TestCadFaults : public QObject, public ToolWithDrawServer {
    Q_OBJECT

public:
    TestCadFaults() : ToolWithDrawServer({ProgId, Drawing, PartsList}) {}

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(startServer(&error), qPrintable(error));
    }

    void init()
    {
        openWindow();
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        control<QLineEdit>(*form_, "Edit4").setText(u"2,3,4"_s);
        control<PartsGrid>(*form_, "StringGrid1").moveCurrentCell(1, 1);
        undoGroupsBefore_ = server_->undoGroups();
    }

    void cleanup()
    {
        QCOMPARE(server_->openUndoGroups(), 0);
        closeWindow();
    }

    // Every call is turned away for seconds after the operator has picked: the message filter
    // repeats each one until the CAD application takes it.
    void busyForSecondsInTheMiddleOfAnOperation()
    {
        {
            AtNextPrompt busy(*server_, [this] {
                server_->setBusy(2500);
                server_->select({u"A1"_s, u"A2"_s, u"A3"_s});
            });
            control<QToolButton>(*form_, "SpeedButton9").click();
        }
        QCOMPARE(server_->entity(u"A1"_s)["text"].toString(), u"BOLT"_s);
        QCOMPARE(server_->entity(u"A2"_s)["text"].toString(), u"M6"_s);
        QCOMPARE(server_->entity(u"A3"_s)["text"].toString(), u"SUS304"_s);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        QVERIFY(recorder_.entries.isEmpty());
    }

    // Pour all lines: after the first line the CAD application is busy for seconds; the run
    // waits it out and pours every line, one undo group each.
    void busyForSecondsDuringAPour()
    {
        control<TextEditor>(*form_, "SynEdit2").setLines({u"A"_s, u"B"_s, u"C"_s});
        control<TextEditor>(*form_, "SynEdit2").setCaretY(1);
        form_->SynEdit2Click();
        control<QCheckBox>(*form_, "CheckBox1").setChecked(false);
        server_->pickEntity(u"A1"_s);
        {
            // The second prompt waits for its answer while the server is busy.
            AtNextPrompt first(*server_, [this] {
                const qsizetype shown = server_->prompts().size();
                QElapsedTimer waited;
                waited.start();
                while (server_->prompts().size() == shown && waited.elapsed() < 10000)
                    QThread::msleep(20);
                server_->setBusy(2500);
                server_->pickEntity(u"A2"_s);
                server_->pickEntity(u"A3"_s);
            });
            control<QToolButton>(*form_, "SpeedButton4").click();
        }
        QCOMPARE(server_->entity(u"A1"_s)["text"].toString(), u"A"_s);
        QCOMPARE(server_->entity(u"A2"_s)["text"].toString(), u"B"_s);
        QCOMPARE(server_->entity(u"A3"_s)["text"].toString(), u"C"_s);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 3);
        QVERIFY(recorder_.entries.isEmpty());
    }

    // The CAD application is gone while the operator picks: the operation ends without a
    // message, and the next one finds nothing running, as when it was never started.
    void killedDuringAPick()
    {
        const qint64 pid = server_->processId();
        {
            AtNextPrompt crash(*server_, [pid] { ::kill(pid_t(pid), SIGKILL); });
            control<QToolButton>(*form_, "SpeedButton10").click();
        }
        server_->kill();
        QVERIFY(recorder_.entries.isEmpty());
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
        control<QToolButton>(*form_, "SpeedButton9").click();
        QVERIFY(recorder_.entries.isEmpty());

        QString error;
        QVERIFY2(server_->start(&error), qPrintable(error));
        server_->open(drawingPath_);
        undoGroupsBefore_ = server_->undoGroups();
    }

    // The second text of a row is refused: the first keeps its new text, the rest stay as
    // they were, and the undo group is closed all the same.
    void aRefusedValueInTheMiddleOfARow()
    {
        control<PartsGrid>(*form_, "StringGrid1").moveCurrentCell(1, 2); // NUT, M8, SS400
        server_->refuseCall(u"TextString"_s, 1);
        server_->select({u"A1"_s, u"A2"_s, u"A3"_s});
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(server_->entity(u"A1"_s)["text"].toString(), u"NUT"_s);
        QCOMPARE(server_->entity(u"A2"_s)["text"].toString(), u"b"_s);
        QCOMPARE(server_->entity(u"A3"_s)["text"].toString(), u"c"_s);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        QVERIFY(recorder_.entries.isEmpty());
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
    }

    // The operator closes the drawing between two operations and opens it again.
    void drawingClosedBetweenTwoOperations()
    {
        server_->select({u"A1"_s, u"A2"_s, u"A3"_s});
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(server_->entity(u"A1"_s)["text"].toString(), u"BOLT"_s);

        server_->close();
        control<QToolButton>(*form_, "SpeedButton10").click();
        QCOMPARE(recorder_.errors(), QStringList{u"開いている図面がありません"_s});

        server_->open(drawingPath_);
        recorder_.clear();
        control<QCheckBox>(*form_, "CheckBox3").setChecked(false);
        control<PartsGrid>(*form_, "StringGrid1").moveCurrentCell(3, 1); // M6
        server_->pickEntity(u"A3"_s);
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(server_->entity(u"A3"_s)["text"].toString(), u"M6"_s);
        QVERIFY(recorder_.entries.isEmpty());
    }

private:
    int undoGroupsBefore_ = 0;
};

QTEST_MAIN(TestCadFaults)
#include "tst_cadfaults.moc"

// Replace and reference copy from the parts grid into a drawing of the drawing server, with
// the operator's picks queued in advance.
#include "DrawingScenarios.h"
#include "ToolWithDrawServer.h"
#include "WindowControls.h"

#include "app/ORDANEXUnit.h"
#include "partslist/PartsGrid.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ordanex;
using namespace controls;
using namespace Qt::StringLiterals;

namespace {

const QString ProgId = u"Ordanex.Test.Grid"_s;

// Texts at x = 50, 10, 30, 70 selected in that order; two texts at the same x; a block with an
// attribute and a text of its definition; a line.
const QByteArray Drawing = R"({"blocks": [{"name": "PART", "entities": [
  {"handle": "C1", "type": "TEXT", "text": "part", "insertion": [0, 5], "height": 2.5}]}],
"entities": [
  {"handle": "A1", "type": "TEXT", "text": "a", "insertion": [50, 0], "height": 2.5},
  {"handle": "A2", "type": "TEXT", "text": "b", "insertion": [10, 0], "height": 2.5},
  {"handle": "A3", "type": "TEXT", "text": "c", "insertion": [30, 0], "height": 2.5},
  {"handle": "A4", "type": "TEXT", "text": "d", "insertion": [70, 0], "height": 2.5},
  {"handle": "E1", "type": "TEXT", "text": "e1", "insertion": [90, 20], "height": 2.5},
  {"handle": "E2", "type": "TEXT", "text": "e2", "insertion": [90, 40], "height": 2.5},
  {"handle": "B1", "type": "INSERT", "name": "PART", "insertion": [0, 100], "attributes": [
    {"handle": "B2", "tag": "NO", "text": "1", "insertion": [5, 100], "height": 2.5}]},
  {"handle": "F1", "type": "LINE", "start": [0, -10], "end": [100, -10]}
]})";

// Row 1: 1, BOLT, M6, SUS304; row 2 has a blank third column.
const QByteArray PartsList = "1,BOLT,M6,SUS304\r\n2,NUT,  ,SS400\r\n";

} // namespace

class TestGridToDrawing : public QObject, public ToolWithDrawServer {
    Q_OBJECT

public:
    TestGridToDrawing() : ToolWithDrawServer({ProgId, Drawing, PartsList}) {}

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(startServer(&error), qPrintable(error));
    }

    void init()
    {
        openWindow();
        // The form registered the tool's message filter; each test starts with its own form.
        control<QCheckBox>(*form_, "CheckBox3").setChecked(false);
        anyControl<QLineEdit>(*form_, "Edit4").setText(u"2,3,4"_s);
        control<PartsGrid>(*form_, "StringGrid1").moveCurrentCell(2, 1);
        before_ = server_->drawingJson();
        undoGroupsBefore_ = server_->undoGroups();
    }

    void cleanup()
    {
        QCOMPARE(server_->openUndoGroups(), 0);
        closeWindow();
    }

    void cellModeReplacesAPickedTextOrAttribute_data()
    {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("text"); // expected afterwards; empty: the drawing is unchanged
        QTest::newRow("text") << "A2"
                              << "A2"
                              << "BOLT";
        QTest::newRow("attribute inside a block") << "B2"
                                                  << "B2"
                                                  << "BOLT";
        QTest::newRow("text of the block's definition") << "B1/C1"
                                                        << "C1"
                                                        << "BOLT";
        QTest::newRow("line changes nothing") << "F1"
                                              << "F1"
                                              << "";
    }
    void cellModeReplacesAPickedTextOrAttribute()
    {
        QFETCH(QString, pick);
        QFETCH(QString, handle);
        QFETCH(QString, text);
        server_->pickEntity(pick);
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(server_->prompts().last(), drawingscenarios::textPrompt(u"BOLT"_s));
        if (text.isEmpty()) {
            QCOMPARE(server_->drawingJson(), before_);
        } else {
            QCOMPARE(server_->entity(handle)["text"].toString(), text);
            QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        }
        QVERIFY(recorder_.entries.isEmpty());
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
    }

    // A replace clicked while another list loads waits for it and takes its cell.
    void replaceDuringALoadTakesTheNewList()
    {
        QTemporaryDir elsewhere;
        QFile list(elsewhere.filePath(u"other.csv"_s));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("1,WASHER,M8\r\n");
        list.close();
        auto& grid = control<PartsGrid>(*form_, "StringGrid1");
        server_->pickEntity(u"A2"_s);
        grid.reloadFile(list.fileName(), u"");
        control<QToolButton>(*form_, "SpeedButton9").click();
        QVERIFY(grid.isLoading());
        QCOMPARE(server_->drawingJson(), before_);
        QVERIFY(grid.waitForLoaded());
        QCOMPARE(server_->entity(u"A2"_s)["text"].toString(), u"WASHER"_s);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
    }

    void rowModeReplacesFromLeftToRight()
    {
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        control<PartsGrid>(*form_, "StringGrid1").moveCurrentCell(1, 2); // NUT, blank, SS400
        server_->select({u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s});
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(server_->entity(u"A2"_s)["text"].toString(), u"NUT"_s);   // x = 10
        QVERIFY(server_->entity(u"A3"_s).isEmpty());                       // x = 30: blank erases
        QCOMPARE(server_->entity(u"A1"_s)["text"].toString(), u"SS400"_s); // x = 50
        QCOMPARE(server_->entity(u"A4"_s)["text"].toString(), u"d"_s);     // beyond the row texts
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        QCOMPARE(server_->prompts().last(), drawingscenarios::rowPrompt());
    }

    void rowModeKeepsTheSelectionOrderOfEqualX()
    {
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        control<QLineEdit>(*form_, "Edit4").setText(u"2 3"_s);
        server_->select({u"E2"_s, u"E1"_s});
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(server_->entity(u"E2"_s)["text"].toString(), u"BOLT"_s);
        QCOMPARE(server_->entity(u"E1"_s)["text"].toString(), u"M6"_s);
    }

    void rowModeWithTooFewTextsChangesNothing()
    {
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        server_->select({u"A1"_s, u"A2"_s});
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(recorder_.messages(), QStringList{u"選択した TEXT 数が少な過ぎます."_s});
        QCOMPARE(server_->drawingJson(), before_);
    }

    void cellModeCopiesAReference()
    {
        server_->pickEntity(u"A2"_s);
        server_->pickPoint(0, 0);
        server_->pickPoint(100, 20);
        control<QToolButton>(*form_, "SpeedButton10").click();
        const QJsonObject drawing = server_->drawing();
        const QJsonArray entities = drawing["entities"].toArray();
        const QJsonObject copy = entities.last().toObject();
        QCOMPARE(copy["text"].toString(), u"BOLT"_s);
        QCOMPARE(copy["insertion"].toArray(), (QJsonArray{110, 20, 0}));
        QCOMPARE(server_->entity(u"A2"_s)["text"].toString(), u"b"_s);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        QCOMPARE(server_->prompts().mid(server_->prompts().size() - 3),
                 (QStringList{u"コピー元の TEXT を選択 \"BOLT\" < 終了 > : "_s, u"コピー基点を指示: "_s,
                              u"コピー先を指示: "_s}));
    }

    void cellModeRefusesAnAttributeAsReference()
    {
        server_->pickEntity(u"B2"_s);
        control<QToolButton>(*form_, "SpeedButton10").click();
        QCOMPARE(server_->drawingJson(), before_);
    }

    void rowModeCopiesEveryReference()
    {
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        control<QLineEdit>(*form_, "Edit4").setText(u"2,3"_s);
        control<PartsGrid>(*form_, "StringGrid1").moveCurrentCell(1, 2); // NUT, blank
        server_->select({u"A1"_s, u"A2"_s, u"A3"_s});
        server_->pickPoint(0, 0);
        server_->pickPoint(0, 50);
        control<QToolButton>(*form_, "SpeedButton10").click();
        QStringList copies;
        for (const auto& e : server_->drawing()["entities"].toArray()) {
            const QJsonObject o = e.toObject();
            if (o["insertion"].toArray().at(1).toDouble() == 50)
                copies << u"%1@%2"_s.arg(o["text"].toString()).arg(o["insertion"].toArray().at(0).toDouble());
        }
        copies.sort();
        // The leftmost copy takes NUT, the next is erased, the last keeps its reference's string.
        QCOMPARE(copies, (QStringList{u"NUT@10"_s, u"a@50"_s}));
        for (const char* h : {"A1", "A2", "A3"})
            QVERIFY(!server_->entity(QString::fromLatin1(h)).isEmpty());
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
    }

    // The operator cancels at the n-th prompt of an operation: nothing changes, and the window
    // comes back.
    void aCancelAtAnyPromptChangesNothing_data()
    {
        QTest::addColumn<bool>("rowMode");
        QTest::addColumn<bool>("referenceCopy");
        QTest::addColumn<int>("answeredBeforeCancel");
        QTest::newRow("replace cell: pick") << false << false << 0;
        QTest::newRow("replace row: selection") << true << false << 0;
        QTest::newRow("copy cell: reference") << false << true << 0;
        QTest::newRow("copy cell: base point") << false << true << 1;
        QTest::newRow("copy cell: destination") << false << true << 2;
        QTest::newRow("copy row: selection") << true << true << 0;
        QTest::newRow("copy row: base point") << true << true << 1;
        QTest::newRow("copy row: destination") << true << true << 2;
    }
    void aCancelAtAnyPromptChangesNothing()
    {
        QFETCH(bool, rowMode);
        QFETCH(bool, referenceCopy);
        QFETCH(int, answeredBeforeCancel);
        control<QCheckBox>(*form_, "CheckBox3").setChecked(rowMode);
        if (answeredBeforeCancel > 0) {
            if (rowMode)
                server_->select({u"A1"_s, u"A2"_s, u"A3"_s});
            else
                server_->pickEntity(u"A2"_s);
        }
        if (answeredBeforeCancel > 1)
            server_->pickPoint(0, 0);
        server_->cancel();
        (referenceCopy ? &control<QToolButton>(*form_, "SpeedButton10") : &control<QToolButton>(*form_, "SpeedButton9"))
            ->click();
        QCOMPARE(server_->drawingJson(), before_);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_);
        QVERIFY(recorder_.entries.isEmpty());
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
    }

    void aNegativeColumnEndsBeforeAnyCadStep()
    {
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        control<QLineEdit>(*form_, "Edit4").setText(u"2,-1"_s);
        const int promptsBefore = int(server_->prompts().size());
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(recorder_.errors().size(), 1);
        QCOMPARE(int(server_->prompts().size()), promptsBefore);
        QVERIFY(form_->windowState() & Qt::WindowMinimized);
    }

    void withoutAnOpenDrawingTheErrorBoxShowsAndTheWindowStaysMinimized()
    {
        server_->close();
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(recorder_.errors(), QStringList{u"開いている図面がありません"_s});
        QVERIFY(form_->windowState() & Qt::WindowMinimized);
        server_->open(drawingPath_);
    }

    void anInvalidProgIdIsReported_data()
    {
        QTest::addColumn<QString>("progId");
        QTest::addColumn<QString>("message"); // empty: nothing shown (registered, not running)
        QTest::newRow("empty") << "" << u"ProgID（クラス文字列）: \"\" は無効です．"_s;
        QTest::newRow("unregistered") << "No.Such.App" << u"ProgID（クラス文字列）: \"No.Such.App\" は無効です．"_s;
        QTest::newRow("not a ProgID") << "../evil" << u"ProgID（クラス文字列）: \"../evil\" は無効です．"_s;
    }
    void anInvalidProgIdIsReported()
    {
        QFETCH(QString, progId);
        QFETCH(QString, message);
        form_->setCurrentProgId(progId);
        control<QToolButton>(*form_, "SpeedButton9").click();
        QCOMPARE(recorder_.messages(), QStringList{message});
        QCOMPARE(server_->drawingJson(), before_);
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
    }

    void aStoppedCadApplicationIsSilentlyNotThere()
    {
        server_->stop();
        control<QToolButton>(*form_, "SpeedButton9").click();
        control<QToolButton>(*form_, "SpeedButton10").click();
        QVERIFY(recorder_.entries.isEmpty());
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
        QString error;
        QVERIFY2(server_->start(&error), qPrintable(error));
        server_->open(drawingPath_);
    }

private:
    QString before_;
    int undoGroupsBefore_ = 0;
};

QTEST_MAIN(TestGridToDrawing)
#include "tst_gridtodrawing.moc"

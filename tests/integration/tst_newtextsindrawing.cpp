// New texts in a drawing of the drawing server: the one-line text of the work area, cell texts
// from the parts grid and polyline to text, with the operator's picks queued in advance.
#include "DrawingScenarios.h"
#include "ToolWithDrawServer.h"
#include "WindowControls.h"

#include "app/ORDANEXUnit.h"
#include "partslist/PartsGrid.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <numbers>

using namespace ordanex;
using namespace controls;
using namespace Qt::StringLiterals;

namespace {

const QString ProgId = u"Ordanex.Test.NewTexts"_s;

// A polyline wider than tall, one taller than wide, a line.
const QByteArray Drawing = R"({"entities": [
  {"handle": "C1", "type": "LWPOLYLINE", "closed": true, "vertices": [[0, 0], [80, 0], [80, 12], [0, 12]]},
  {"handle": "C2", "type": "LWPOLYLINE", "vertices": [[0, 0], [10, 50]]},
  {"handle": "D1", "type": "LINE", "start": [0, -10], "end": [100, -10]}
]})";

// Row 2 has a blank third column.
const QByteArray PartsList = "1,ABC-123,M6,SUS304\r\n2,NUT,  ,SS400\r\n";

QJsonArray point(double x, double y, double z = 0)
{
    return QJsonArray{x, y, z};
}

} // namespace

class TestNewTextsInDrawing : public QObject, public ToolWithDrawServer {
    Q_OBJECT

public:
    TestNewTextsInDrawing() : ToolWithDrawServer({ProgId, Drawing, PartsList}) {}

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(startServer(&error), qPrintable(error));
    }

    void init()
    {
        openWindow();
        control<QCheckBox>(*form_, "CheckBox3").setChecked(false);
        control<PartsGrid>(*form_, "StringGrid1").moveCurrentCell(2, 1); // ABC-123
        entitiesBefore_ = int(entities().size());
        undoGroupsBefore_ = server_->undoGroups();
    }

    void cleanup()
    {
        QCOMPARE(server_->openUndoGroups(), 0);
        closeWindow();
    }

    void oneLineTextAtThePickedPoint_data()
    {
        QTest::addColumn<int>("radioButton"); // 0: none checked
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("width");
        QTest::addColumn<double>("dimscale");
        QTest::addColumn<double>("textHeight");
        QTest::addColumn<double>("scaleFactor");
        QTest::addColumn<int>("alignment");
        QTest::newRow("middle left, scaled") << 1 << "2.5"
                                             << "0.7" << 100.0 << 250.0 << 0.7 << 9;
        QTest::newRow("middle centre, defaults") << 2 << "abc"
                                                 << "" << 1.0 << 3.0 << 0.8 << 10;
        QTest::newRow("middle right") << 3 << " 4 "
                                      << "nan" << 1.0 << 4.0 << 0.8 << 11;
        QTest::newRow("none checked") << 0 << "3.0"
                                      << "0.8" << 1.0 << 3.0 << 0.8 << 11;
    }
    void oneLineTextAtThePickedPoint()
    {
        QFETCH(int, radioButton);
        QFETCH(QString, height);
        QFETCH(QString, width);
        QFETCH(double, dimscale);
        QFETCH(double, textHeight);
        QFETCH(double, scaleFactor);
        QFETCH(int, alignment);
        QRadioButton* buttons[] = {&control<QRadioButton>(*form_, "RadioButton1"),
                                   &control<QRadioButton>(*form_, "RadioButton2"),
                                   &control<QRadioButton>(*form_, "RadioButton3")};
        for (QRadioButton* b : buttons) {
            b->setAutoExclusive(false);
            b->setChecked(false);
        }
        if (radioButton > 0)
            buttons[radioButton - 1]->setChecked(true);
        control<QLineEdit>(*form_, "Edit9").setText(height);
        control<QLineEdit>(*form_, "Edit10").setText(width);
        control<QLineEdit>(*form_, "Edit2").setText(u"  品名 A "_s);
        server_->setVariable(u"DIMSCALE"_s, dimscale);
        server_->pickPoint(40, 30);

        control<QPushButton>(*form_, "Button1").click();

        const QJsonObject t = createdText();
        QCOMPARE(t["text"].toString(), u"品名 A"_s);
        QCOMPARE(t["height"].toDouble(), textHeight);
        QCOMPARE(t["scaleFactor"].toDouble(), scaleFactor);
        QCOMPARE(t["alignment"].toInt(), alignment);
        QCOMPARE(t["alignmentPoint"].toArray(), point(40, 30));
        QCOMPARE(server_->prompts().last(), drawingscenarios::oneLineTextPrompt());
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        QCOMPARE(control<QLineEdit>(*form_, "Edit2").text(), u"  品名 A "_s);
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
    }

    void cellTextWithItsMiddleLeftAtThePickedPoint()
    {
        control<QLineEdit>(*form_, "Edit7").setText(u"2.5"_s);
        server_->setVariable(u"DIMSCALE"_s, 50.0);
        server_->pickPoint(100, 200);
        control<QToolButton>(*form_, "SpeedButton12").click();
        const QJsonObject t = createdText();
        QCOMPARE(t["text"].toString(), u"ABC-123"_s);
        QCOMPARE(t["height"].toDouble(), 125.0);
        QCOMPARE(t["scaleFactor"].toDouble(), 0.8);
        QCOMPARE(t["alignment"].toInt(), 9);
        QCOMPARE(t["alignmentPoint"].toArray(), point(100, 200));
        QCOMPARE(server_->prompts().last(), u"作成基点 ML を指示 : "_s);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
    }

    void rowOfCellTextsAlongX_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("pickUpOrder");
        QTest::addColumn<QString>("increments");
        QTest::addColumn<QStringList>("texts"); // "text@x"
        QTest::newRow("increments") << 1 << "2,3,4"
                                    << "45,75,25" << QStringList{"ABC-123@102.5", "M6@147.5", "SUS304@222.5"};
        QTest::newRow("a blank cell still advances") << 2 << "2,3,4"
                                                     << "45,75,25" << QStringList{"NUT@102.5", "SS400@222.5"};
        // Column 3 is 110 pixels wide: trunc(110 × 3 ÷ 22 × 2) = 30; the others 44: 12.
        QTest::newRow("column-width step") << 1 << "2,3,4"
                                           << "45" << QStringList{"ABC-123@102.5", "M6@147.5", "SUS304@177.5"};
        QTest::newRow("0 takes the column-width step")
            << 1 << "2,3,4"
            << "45,0,25" << QStringList{"ABC-123@102.5", "M6@147.5", "SUS304@177.5"};
        QTest::newRow("space delimiter") << 1 << "2,3,4"
                                         << "45 75" << QStringList{"ABC-123@102.5", "M6@147.5", "SUS304@222.5"};
        QTest::newRow("no pick-up order: every column, column-width steps only")
            << 1 << ""
            << "45,75,25" << QStringList{"1@102.5", "ABC-123@114.5", "M6@126.5", "SUS304@156.5"};
    }
    void rowOfCellTextsAlongX()
    {
        QFETCH(int, row);
        QFETCH(QString, pickUpOrder);
        QFETCH(QString, increments);
        QFETCH(QStringList, texts);
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        control<PartsGrid>(*form_, "StringGrid1").moveCurrentCell(1, row);
        for (int section = 0; section < 4; ++section)
            control<PartsGrid>(*form_, "StringGrid1")
                .horizontalHeader()
                ->resizeSection(section, section == 2 ? 110 : 44);
        control<QLineEdit>(*form_, "Edit4").setText(pickUpOrder);
        control<QLineEdit>(*form_, "Edit5").setText(increments);
        control<QLineEdit>(*form_, "Edit6").setText(u"2.5,-2.6"_s);
        control<QLineEdit>(*form_, "Edit7").setText(u"3.0"_s);
        server_->setVariable(u"DIMSCALE"_s, 1.0);
        server_->pickPoint(100, 200);

        control<QToolButton>(*form_, "SpeedButton12").click();

        const QJsonArray all = entities();
        QStringList created;
        for (qsizetype i = entitiesBefore_; i < all.size(); ++i) {
            const QJsonObject t = all[i].toObject();
            const QJsonArray p = t["alignmentPoint"].toArray();
            created << u"%1@%2"_s.arg(t["text"].toString()).arg(p[0].toDouble());
            QCOMPARE(p[1].toDouble(), 197.4);
            QCOMPARE(t["height"].toDouble(), 3.0);
            QCOMPARE(t["scaleFactor"].toDouble(), 0.8);
            QCOMPARE(t["alignment"].toInt(), 9);
        }
        QCOMPARE(created, texts);
        QCOMPARE(server_->prompts().last(), drawingscenarios::oneLineTextPrompt());
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
    }

    void aNegativeColumnEndsBeforeAnyCadStep()
    {
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        control<QLineEdit>(*form_, "Edit4").setText(u"2,-1"_s);
        const int promptsBefore = int(server_->prompts().size());
        control<QToolButton>(*form_, "SpeedButton12").click();
        QCOMPARE(recorder_.errors().size(), 1);
        QCOMPARE(int(server_->prompts().size()), promptsBefore);
        QCOMPARE(int(entities().size()), entitiesBefore_);
        QVERIFY(form_->windowState() & Qt::WindowMinimized);
    }

    void polylineToText_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<double>("height");
        QTest::addColumn<QJsonArray>("alignmentPoint");
        QTest::addColumn<double>("rotation");
        QTest::newRow("wider than tall") << "C1" << 12.0 << point(0, 6) << 0.0;
        QTest::newRow("taller than wide") << "C2" << 10.0 << point(5, 0) << std::numbers::pi / 2;
    }
    void polylineToText()
    {
        QFETCH(QString, handle);
        QFETCH(double, height);
        QFETCH(QJsonArray, alignmentPoint);
        QFETCH(double, rotation);
        form_->setWindowState(Qt::WindowMinimized); // neither restored nor minimised
        const QString before = server_->drawingJson();
        server_->select({handle});

        control<QToolButton>(*form_, "SpeedButton11").click();

        QCOMPARE(server_->prompts().last(), u"POLYLINE -> 作成文字 = ABC-123"_s);
        QVERIFY(server_->entity(handle).isEmpty());
        const QJsonObject t = createdText();
        QCOMPARE(t["text"].toString(), u"ABC-123"_s);
        QCOMPARE(t["height"].toDouble(), height);
        QCOMPARE(t["alignmentPoint"].toArray(), alignmentPoint);
        QCOMPARE(t["rotation"].toDouble(), rotation);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        QVERIFY(form_->windowState() & Qt::WindowMinimized);

        server_->undo();
        QCOMPARE(server_->drawingJson(), before);
    }

    void polylineToTextDoesNothingInRowSelectMode()
    {
        control<QCheckBox>(*form_, "CheckBox3").setChecked(true);
        const int promptsBefore = int(server_->prompts().size());
        anyControl<QToolButton>(*form_, "SpeedButton11").click();
        QCOMPARE(int(server_->prompts().size()), promptsBefore);
        QCOMPARE(int(entities().size()), entitiesBefore_);
    }

    // The operator cancels the first prompt: nothing is created and the window comes back
    // where the operation restores it.
    void aCancelCreatesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("rowMode");
        QTest::newRow("one-line text") << "Button1" << false;
        QTest::newRow("cell text") << "SpeedButton12" << false;
        QTest::newRow("row of cell texts") << "SpeedButton12" << true;
        QTest::newRow("polyline to text") << "SpeedButton11" << false;
    }
    void aCancelCreatesNothing()
    {
        QFETCH(QString, button);
        QFETCH(bool, rowMode);
        control<QCheckBox>(*form_, "CheckBox3").setChecked(rowMode);
        control<QLineEdit>(*form_, "Edit2").setText(u"A"_s);
        const QString before = server_->drawingJson();
        server_->cancel();
        form_->findChild<QAbstractButton*>(button)->click();
        QCOMPARE(server_->drawingJson(), before);
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_);
        QVERIFY(recorder_.entries.isEmpty());
        QVERIFY(!(form_->windowState() & Qt::WindowMinimized));
    }

private:
    QJsonArray entities() const { return server_->drawing()["entities"].toArray(); }
    // The one text of the drawing, which holds none before.
    QJsonObject createdText() const
    {
        QList<QJsonObject> texts;
        for (const auto& e : entities())
            if (e.toObject()["type"].toString() == u"TEXT"_s)
                texts << e.toObject();
        return texts.size() == 1 ? texts.first() : QJsonObject();
    }

    int entitiesBefore_ = 0;
    int undoGroupsBefore_ = 0;
};

QTEST_MAIN(TestNewTextsInDrawing)
#include "tst_newtextsindrawing.moc"

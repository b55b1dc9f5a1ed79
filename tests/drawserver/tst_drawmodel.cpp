// The drawing server's object model, called in-process through the same members the bus serves.
#include "AutomationFailure.h"
#include "Automation.h"
#include "cad/AutomationError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using namespace drawserver;
using cad::AutomationError;
using cad::DispatchPtr;
using cad::Int16Array;
using cad::Variant;
using cad::VariantArray;

namespace {

const QByteArray Fixture = R"({
  "variables": {"LTSCALE": 2},
  "entities": [
    {"handle": "A1", "type": "TEXT", "text": "M6", "insertion": [10, 0], "height": 2},
    {"handle": "A2", "type": "TEXT", "text": "部品", "insertion": [50, 0], "height": 2,
     "alignment": 10, "alignmentPoint": [60, 5], "scaleFactor": 0.8, "rotation": 0},
    {"handle": "B1", "type": "INSERT", "name": "PART", "insertion": [0, 100], "attributes": [
      {"handle": "B2", "tag": "NO", "text": "1", "insertion": [5, 100], "height": 2.5}]},
    {"handle": "C1", "type": "LINE", "start": [0, 0], "end": [100, 0, 0]},
    {"handle": "C2", "type": "LWPOLYLINE", "vertices": [[0, 0], [80, 0], [80, 12], [0, 12]], "closed": true},
    {"handle": "C3", "type": "MTEXT", "text": "note\\Pab", "insertion": [0, 50], "height": 3},
    {"handle": "C4", "type": "CIRCLE", "center": [5, 5, 1], "radius": 2}
  ]
})";

const QStringList AllHandles{"A1", "A2", "B2", "C1", "C2", "C3", "C4"};

std::u16string u16(const QString& s)
{
    return s.toStdU16String();
}

QString str(const Variant& v)
{
    return QString::fromStdU16String(v.toString());
}

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

#define COMPARE_POINT(actual, ex, ey, ez)                                                                    \
    do {                                                                                                     \
        const cad::Point p_ = (actual);                                                                      \
        QVERIFY2(near(p_.x, ex) && near(p_.y, ey) && near(p_.z, ez),                                         \
                 qPrintable(QStringLiteral("(%1, %2, %3) != (%4, %5, %6)")                                   \
                                .arg(p_.x).arg(p_.y).arg(p_.z).arg(ex).arg(ey).arg(ez)));                    \
    } while (false)

struct Model {
    Model() { session.open(readDrawingJson(Fixture), QStringLiteral("fixture.json")); }

    DispatchPtr doc() { return session.application()->get(u"ActiveDocument").toObject(); }
    DispatchPtr entity(const QString& handle) { return doc()->call(u"HandleToObject", {u16(handle)}).toObject(); }
    DispatchPtr utility() { return doc()->get(u"Utility").toObject(); }
    Drawing& drawing() { return session.document()->drawing; }

    std::pair<cad::Point, cad::Point> box(const DispatchPtr& e)
    {
        VariantArray args{Variant(), Variant()};
        e->invoke(u"GetBoundingBox", cad::InvokeKind::Method, args);
        return {args[0].toPoint(), args[1].toPoint()};
    }

    ScriptedInput input;
    Session session{input};
};

const FailureKind Failed = AutomationError::Kind::Failed;
const FailureKind UnknownMember = AutomationError::Kind::UnknownMember;

} // namespace

class TestDrawModel : public QObject {
    Q_OBJECT
private slots:
    void selectionFilter_data();
    void selectionFilter();
    void selectionSetKeepsAndErases();
    void textBoundingBox_data();
    void textBoundingBox();
    void otherBoundingBoxes_data();
    void otherBoundingBoxes();
    void copyAndMove();
    void blockCopyTakesItsAttributes();
    void undoGroups();
    void picks();
    void pendingPickIsAnsweredLater();
    void applicationAndDocument();
    void jsonRoundTrip();
    void badDrawings_data();
    void badDrawings();
};

void TestDrawModel::selectionFilter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("TEXT: single-line texts only") << "TEXT" << QStringList{"A1", "A2"};
    QTest::newRow("*POLYLINE: polylines only") << "*POLYLINE" << QStringList{"C2"};
    QTest::newRow("*LINE: lines and polylines") << "*LINE" << QStringList{"C1", "C2"};
    QTest::newRow("letter case does not count") << "*line" << QStringList{"C1", "C2"};
    QTest::newRow("? is one character") << "M?EXT" << QStringList{"C3"};
    QTest::newRow("alternatives") << "TEXT,CIRCLE" << QStringList{"A1", "A2", "C4"};
    QTest::newRow("an attribute selects its block") << "INSERT" << QStringList{"B1"};
    QTest::newRow("no match") << "HATCH" << QStringList{};
}

void TestDrawModel::selectionFilter()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, selected);
    Model m;
    const DispatchPtr set = m.doc()->get(u"ActiveSelectionSet").toObject();
    m.input.queue({PickAnswer::Kind::Selection, {}, {}, AllHandles});
    set->call(u"SelectOnScreen", {Int16Array{0}, VariantArray{u16(pattern)}});

    QStringList got;
    const int count = set->get(u"Count").toInt();
    for (int i = 0; i < count; ++i)
        got << str(set->call(u"Item", {std::int32_t(i)}).toObject()->get(u"Handle"));
    QCOMPARE(got, selected);
}

void TestDrawModel::selectionSetKeepsAndErases()
{
    Model m;
    const DispatchPtr set = m.doc()->get(u"ActiveSelectionSet").toObject();
    m.input.queue({PickAnswer::Kind::Entity, QStringLiteral("C1"), {}, {}});
    m.input.queue({PickAnswer::Kind::Selection, {}, {}, {"C1", "C2"}});
    m.input.queue({PickAnswer::Kind::Nothing, {}, {}, {}});
    set->call(u"SelectOnScreen");
    set->call(u"SelectOnScreen"); // adds, without doubles
    set->call(u"SelectOnScreen"); // nothing picked: the set stays
    QCOMPARE(set->get(u"Count").toInt(), 2);

    set->call(u"Clear");
    QCOMPARE(set->get(u"Count").toInt(), 0);
    QVERIFY(m.drawing().find(u"C1")); // clearing keeps the entities

    m.input.queue({PickAnswer::Kind::Selection, {}, {}, {"C1", "C2"}});
    set->call(u"SelectOnScreen");
    set->call(u"Erase");
    QVERIFY(!m.drawing().find(u"C1"));
    QVERIFY(!m.drawing().find(u"C2"));
    QCOMPARE(set->get(u"Count").toInt(), 0);

    m.input.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
    QCOMPARE(failureOf([&] { set->call(u"SelectOnScreen"); }), Failed);
}

void TestDrawModel::textBoundingBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("widthFactor");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QPointF>("at"); // the insertion point, or the alignment point when aligned
    QTest::addColumn<QRectF>("box"); // x, y of the minimum, width, height
    QTest::addColumn<QPointF>("insertion");

    // A narrow character advances 0.6 × height × width factor, a wide one height × width factor.
    QTest::newRow("left on the baseline") << "AB" << 2.0 << 1.0 << 0.0 << 0 << QPointF(10, 0)
                                          << QRectF(10, 0, 2.4, 2) << QPointF(10, 0);
    QTest::newRow("wide characters, width factor") << "部品" << 2.0 << 0.5 << 0.0 << 0 << QPointF(0, 0)
                                                   << QRectF(0, 0, 2, 2) << QPointF(0, 0);
    QTest::newRow("half-width kana is narrow") << "ｱｲ" << 1.0 << 1.0 << 0.0 << 0 << QPointF(0, 0)
                                               << QRectF(0, 0, 1.2, 1) << QPointF(0, 0);
    QTest::newRow("a surrogate pair is one character") << "𠀋" << 1.0 << 1.0 << 0.0 << 0 << QPointF(0, 0)
                                                       << QRectF(0, 0, 1, 1) << QPointF(0, 0);
    QTest::newRow("9 middle left") << "ABC" << 10.0 << 1.0 << 0.0 << 9 << QPointF(0, 5)
                                   << QRectF(0, 0, 18, 10) << QPointF(0, 0);
    QTest::newRow("10 middle centre") << "ABC" << 10.0 << 1.0 << 0.0 << 10 << QPointF(0, 0)
                                      << QRectF(-9, -5, 18, 10) << QPointF(-9, -5);
    QTest::newRow("11 middle right, width factor") << "ABC" << 10.0 << 0.5 << 0.0 << 11 << QPointF(0, 0)
                                                   << QRectF(-9, -5, 9, 10) << QPointF(-9, -5);
    QTest::newRow("9 turned a quarter about its point")
        << "ABCDE" << 4.0 << 1.0 << std::numbers::pi / 2 << 9 << QPointF(12, 20) << QRectF(10, 20, 4, 12)
        << QPointF(14, 20);
    QTest::newRow("left turned a quarter") << "AB" << 2.0 << 1.0 << std::numbers::pi / 2 << 0 << QPointF(0, 0)
                                           << QRectF(-2, 0, 2, 2.4) << QPointF(0, 0);
}

void TestDrawModel::textBoundingBox()
{
    QFETCH(QString, text);
    QFETCH(double, height);
    QFETCH(double, widthFactor);
    QFETCH(double, rotation);
    QFETCH(int, alignment);
    QFETCH(QPointF, at);
    QFETCH(QRectF, box);
    QFETCH(QPointF, insertion);

    Model m;
    const DispatchPtr space = m.doc()->get(u"ModelSpace").toObject();
    const cad::Point p{at.x(), at.y(), 0};
    const DispatchPtr t = space->call(u"AddText", {u16(text), p, height}).toObject();
    QCOMPARE(t->get(u"ScaleFactor").toDouble(), 1.0);
    // The order the tool sets them in: the alignment point stays put through the later changes.
    if (alignment != 0) {
        t->put(u"Alignment", std::int32_t(alignment));
        t->put(u"TextAlignmentPoint", p);
    }
    t->put(u"ScaleFactor", widthFactor);
    t->put(u"Rotation", rotation);

    const auto [min, max] = m.box(t);
    COMPARE_POINT(min, box.left(), box.top(), 0.0);
    COMPARE_POINT(max, box.right(), box.bottom(), 0.0);
    COMPARE_POINT(t->get(u"InsertionPoint").toPoint(), insertion.x(), insertion.y(), 0.0);
    if (alignment != 0)
        COMPARE_POINT(t->get(u"TextAlignmentPoint").toPoint(), at.x(), at.y(), 0.0);
}

void TestDrawModel::otherBoundingBoxes_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QRectF>("box");
    QTest::newRow("line") << "C1" << QRectF(0, 0, 100, 0);
    QTest::newRow("polyline") << "C2" << QRectF(0, 0, 80, 12);
    QTest::newRow("circle") << "C4" << QRectF(3, 3, 4, 4);
    // Two lines hanging from the top left corner, as long as the longest.
    QTest::newRow("multi-line text") << "C3" << QRectF(0, 44, 7.2, 6);
    QTest::newRow("block: insertion point and attributes") << "B1" << QRectF(0, 100, 6.5, 2.5);
    QTest::newRow("aligned text with width factor") << "A2" << QRectF(58.4, 4, 3.2, 2);
}

void TestDrawModel::otherBoundingBoxes()
{
    QFETCH(QString, handle);
    QFETCH(QRectF, box);
    Model m;
    const auto [min, max] = m.box(m.entity(handle));
    QVERIFY2(near(min.x, box.left()) && near(min.y, box.top()) && near(max.x, box.right())
                 && near(max.y, box.bottom()),
             qPrintable(QStringLiteral("(%1, %2)-(%3, %4)").arg(min.x).arg(min.y).arg(max.x).arg(max.y)));
}

void TestDrawModel::copyAndMove()
{
    Model m;
    const DispatchPtr original = m.entity(QStringLiteral("A2"));
    const DispatchPtr copy = original->call(u"Copy").toObject();
    const QString copyHandle = str(copy->get(u"Handle"));
    QVERIFY(copyHandle != u"A2");
    for (const char16_t* property : {u"EntityName", u"TextString", u"Height", u"Alignment", u"ScaleFactor",
                                     u"Rotation", u"InsertionPoint", u"TextAlignmentPoint"})
        QCOMPARE(copy->get(property), original->get(property));

    copy->call(u"Move", {cad::Point{0, 0, 0}, cad::Point{100, 20, 0}});
    COMPARE_POINT(copy->get(u"TextAlignmentPoint").toPoint(), 160.0, 25.0, 0.0);
    const cad::Point before = original->get(u"InsertionPoint").toPoint();
    COMPARE_POINT(copy->get(u"InsertionPoint").toPoint(), before.x + 100, before.y + 20, 0.0);
    COMPARE_POINT(original->get(u"TextAlignmentPoint").toPoint(), 60.0, 5.0, 0.0);
    QCOMPARE(m.drawing().order().last(), copyHandle);

    copy->call(u"Erase");
    QVERIFY(!m.drawing().find(copyHandle));
    QCOMPARE(failureOf([&] { copy->get(u"TextString"); }), Failed);
}

void TestDrawModel::blockCopyTakesItsAttributes()
{
    Model m;
    const DispatchPtr copy = m.entity(QStringLiteral("B1"))->call(u"Copy").toObject();
    copy->call(u"Move", {cad::Point{0, 0, 0}, cad::Point{10, 0, 0}});
    const Entity& block = m.drawing().at(QString::fromStdU16String(copy->get(u"Handle").toString()));
    QCOMPARE(block.attributes.size(), qsizetype(1));
    QVERIFY(block.attributes.front() != u"B2");
    const Entity& attribute = m.drawing().at(block.attributes.front());
    QCOMPARE(attribute.owner, block.handle);
    QCOMPARE(attribute.text, QStringLiteral("1"));
    COMPARE_POINT(attribute.insertion, 15.0, 100.0, 0.0);
    COMPARE_POINT(m.drawing().at(u"B2").insertion, 5.0, 100.0, 0.0);

    // An attribute lives and dies with its block.
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("B2"))->call(u"Copy"); }), Failed);
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("B2"))->call(u"Erase"); }), Failed);
    copy->call(u"Erase");
    QVERIFY(!m.drawing().find(attribute.handle));
}

void TestDrawModel::undoGroups()
{
    Model m;
    const DispatchPtr doc = m.doc();
    Document& d = *m.session.document();
    doc->call(u"EndUndoMark"); // an end without a start is ignored
    QCOMPARE(d.undoGroups(), 0);

    doc->call(u"StartUndoMark");
    doc->call(u"StartUndoMark"); // nested marks make one group
    m.entity(QStringLiteral("A1"))->put(u"TextString", u"M8");
    const QString added =
        str(doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"new", cad::Point{}, 1.0}).toObject()->get(u"Handle"));
    m.entity(QStringLiteral("C1"))->call(u"Erase");
    doc->call(u"EndUndoMark");
    QCOMPARE(d.openUndoGroups(), 1);
    QCOMPARE(d.undoGroups(), 0);
    QVERIFY_THROWS_EXCEPTION(AutomationError, d.undo()); // still open
    doc->call(u"EndUndoMark");
    QCOMPARE(d.openUndoGroups(), 0);
    QCOMPARE(d.undoGroups(), 1);

    d.undo();
    QCOMPARE(d.undoGroups(), 0);
    QCOMPARE(m.drawing().at(u"A1").text, QStringLiteral("M6"));
    QVERIFY(m.drawing().find(u"C1"));
    QVERIFY(!m.drawing().find(added));
    QVERIFY_THROWS_EXCEPTION(AutomationError, d.undo());

    // Handles are not given out twice, even after an undo.
    const QString next = str(doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"again", cad::Point{}, 1.0})
                                 .toObject()->get(u"Handle"));
    QCOMPARE(added, QStringLiteral("C5"));
    QCOMPARE(next, QStringLiteral("C6"));
}

void TestDrawModel::picks()
{
    Model m;
    const DispatchPtr utility = m.utility();

    // An attribute's handle picks its block, unless sub-entities are asked for.
    m.input.queue({PickAnswer::Kind::Entity, QStringLiteral("b2"), {}, {}});
    VariantArray args{Variant(), Variant(), u"pick a text"};
    utility->invoke(u"GetEntity", cad::InvokeKind::Method, args);
    QCOMPARE(str(args[0].toObject()->get(u"EntityName")), QStringLiteral("AcDbBlockReference"));
    COMPARE_POINT(args[1].toPoint(), 3.25, 101.25, 0.0);

    m.input.queue({PickAnswer::Kind::Entity, QStringLiteral("B2"), {}, {}});
    args = {Variant(), Variant(), Variant(), Variant(), u"pick an attribute"};
    utility->invoke(u"GetSubEntity", cad::InvokeKind::Method, args);
    QCOMPARE(str(args[0].toObject()->get(u"EntityName")), QStringLiteral("AcDbAttribute"));
    QCOMPARE(args[2].toArray().size(), std::size_t(4));
    QCOMPARE(args[2].toArray()[3].toArray()[3].toDouble(), 1.0);
    QCOMPARE(args[2].toArray()[3].toArray()[0].toDouble(), 0.0);
    QCOMPARE(str(args[3].toArray().at(0).toObject()->get(u"Handle")), QStringLiteral("B1"));

    m.input.queue({PickAnswer::Kind::Nothing, {}, {}, {}});
    args = {Variant(), Variant(), u"nothing"};
    utility->invoke(u"GetEntity", cad::InvokeKind::Method, args);
    QVERIFY(!args[0].toObject());

    m.input.queue({PickAnswer::Kind::Point, {}, {1, 2, 3}, {}});
    m.input.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
    COMPARE_POINT(utility->call(u"GetPoint", {Variant(), u"base"}).toPoint(), 1.0, 2.0, 3.0);
    QCOMPARE(failureOf([&] { utility->call(u"GetPoint", {cad::Point{1, 2, 3}, u"to"}); }),
             Failed);
    // A prompt with no answer at hand fails rather than waiting in-process.
    QCOMPARE(failureOf([&] { utility->call(u"GetPoint", {Variant(), u"unanswered"}); }),
             Failed);

    utility->call(u"Prompt", {u"message"});
    QCOMPARE(m.session.prompts(), (QStringList{"pick a text", "pick an attribute", "nothing", "base", "to",
                                               "unanswered", "message"}));
}

void TestDrawModel::pendingPickIsAnsweredLater()
{
    Model m;
    auto utility = std::static_pointer_cast<ServerObject>(m.utility());
    std::optional<Outcome> outcome;
    utility->invokeAsync(u"GetSubEntity", cad::InvokeKind::Method, {Variant(), Variant(), Variant(), Variant(), u"p"},
                         [&](Outcome o) { outcome = std::move(o); });
    QVERIFY(!outcome);
    QCOMPARE(m.input.waitingPrompts(), qsizetype(1));

    m.input.queue({PickAnswer::Kind::Entity, QStringLiteral("A1"), {}, {}});
    QVERIFY(outcome);
    QVERIFY(!outcome->error);
    QCOMPARE(outcome->args.size(), std::size_t(5));
    QCOMPARE(str(outcome->args[0].toObject()->get(u"Handle")), QStringLiteral("A1"));
    QVERIFY(outcome->args[3].isEmpty()); // a top-level entity has no context

    outcome.reset();
    utility->invokeAsync(u"GetPoint", cad::InvokeKind::Method, {}, [&](Outcome o) { outcome = std::move(o); });
    m.input.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
    QVERIFY(outcome && outcome->error);
}

void TestDrawModel::applicationAndDocument()
{
    Model m;
    const DispatchPtr app = m.session.application();
    QCOMPARE(app->get(u"HWND"), Variant(std::int32_t(0)));
    const DispatchPtr doc = m.doc();
    QCOMPARE(doc->call(u"GetVariable", {u"DIMSCALE"}), Variant(1.0));
    QCOMPARE(doc->call(u"GetVariable", {u"ltscale"}), Variant(2.0));
    QCOMPARE(failureOf([&] { doc->call(u"GetVariable", {u"NOSUCHVAR"}); }), Failed);
    QCOMPARE(str(doc->call(u"HandleToObject", {u"0a1"}).toObject()->get(u"Handle")), QStringLiteral("A1"));
    QCOMPARE(failureOf([&] { doc->call(u"HandleToObject", {u"FFFF"}); }), Failed);
    // Members are found without regard to case; a member of another kind is unknown.
    QCOMPARE(str(m.entity(QStringLiteral("A1"))->get(u"textstring")), QStringLiteral("M6"));
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("C1"))->get(u"TextString"); }),
             UnknownMember);
    QCOMPARE(failureOf([&] { doc->call(u"NoSuchMember"); }), UnknownMember);
    // A refused value fails the call.
    QCOMPARE(failureOf([&] { doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"x", cad::Point{}, 0.0}); }),
             Failed);
    // A text height that is negative or not finite is refused as well, on creation and later.
    for (const double height : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        QCOMPARE(failureOf([&] { doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"x", cad::Point{}, height}); }),
                 Failed);
        QCOMPARE(failureOf([&] { m.entity(QStringLiteral("A1"))->put(u"Height", height); }), Failed);
    }
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("A1"))->put(u"TextAlignmentPoint", cad::Point{}); }),
             Failed);
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("A1"))->put(u"Alignment", std::int32_t(5)); }),
             Failed);

    m.session.close();
    QCOMPARE(failureOf([&] { app->get(u"ActiveDocument"); }), Failed);
    m.session.newDrawing();
    // Objects of a closed drawing stay dead.
    QCOMPARE(failureOf([&] { doc->get(u"Utility"); }), Failed);
    QCOMPARE(m.doc()->get(u"ModelSpace").toObject()->get(u"Count"), Variant(std::int32_t(0)));
}

void TestDrawModel::jsonRoundTrip()
{
    const DrawingFile first = readDrawingJson(Fixture);
    const QByteArray written = writeDrawingJson(first.drawing, first.variables);
    const DrawingFile second = readDrawingJson(written);
    QCOMPARE(writeDrawingJson(second.drawing, second.variables), written);

    const QJsonObject root = QJsonDocument::fromJson(written).object();
    const QJsonArray entities = root.value("entities").toArray();
    QCOMPARE(entities.size(), qsizetype(7));
    const QJsonObject aligned = entities[1].toObject();
    QCOMPARE(aligned.value("type").toString(), QStringLiteral("TEXT"));
    QCOMPARE(aligned.value("entityName").toString(), QStringLiteral("AcDbText"));
    QCOMPARE(aligned.value("alignment").toInt(), 10);
    QCOMPARE(aligned.value("alignmentPoint").toArray(), (QJsonArray{60, 5, 0}));
    const QJsonArray insertion = aligned.value("insertion").toArray();
    QVERIFY(near(insertion[0].toDouble(), 58.4) && near(insertion[1].toDouble(), 4));
    const QJsonObject block = entities[2].toObject();
    QCOMPARE(block.value("entityName").toString(), QStringLiteral("AcDbBlockReference"));
    const QJsonObject attribute = block.value("attributes").toArray().at(0).toObject();
    for (const char* key : {"handle", "type", "entityName", "text", "insertion", "height", "alignment",
                            "alignmentPoint", "scaleFactor", "rotation", "tag"})
        QVERIFY2(attribute.contains(QLatin1String(key)), key);
    QCOMPARE(attribute.value("type").toString(), QStringLiteral("ATTRIB"));
}

void TestDrawModel::badDrawings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("{") << "JSON";
    QTest::newRow("entities not a list") << QByteArray(R"({"entities": {}})") << "entities";
    QTest::newRow("unknown type") << QByteArray(R"({"entities": [{"type": "HATCH"}]})") << "HATCH";
    QTest::newRow("attribute on its own")
        << QByteArray(R"({"entities": [{"type": "ATTRIB", "text": "", "insertion": [0,0], "height": 1}]})")
        << "entities[0]";
    QTest::newRow("text without height")
        << QByteArray(R"({"entities": [{"type": "TEXT", "text": "a", "insertion": [0,0]}]})") << "height";
    QTest::newRow("alignment not served")
        << QByteArray(R"({"entities": [{"type": "TEXT", "text": "a", "insertion": [0,0], "height": 1, "alignment": 5}]})")
        << "alignment";
    QTest::newRow("handle not hex")
        << QByteArray(R"({"entities": [{"handle": "XYZ", "type": "LINE", "start": [0,0], "end": [1,1]}]})") << "XYZ";
    QTest::newRow("handle twice")
        << QByteArray(R"({"entities": [{"handle": "1F", "type": "LINE", "start": [0,0], "end": [1,1]},
                                       {"handle": "1f", "type": "CIRCLE", "center": [0,0], "radius": 1}]})")
        << "1F";
    QTest::newRow("point of one number")
        << QByteArray(R"({"entities": [{"type": "CIRCLE", "center": [0], "radius": 1}]})") << "center";
}

void TestDrawModel::badDrawings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    try {
        readDrawingJson(json);
        QFAIL("the drawing was read");
    } catch (const AutomationError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
    }
}

QTEST_GUILESS_MAIN(TestDrawModel)
#include "tst_drawmodel.moc"

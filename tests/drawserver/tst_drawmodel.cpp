// The drawing server's object model, called in-process through the same members the bus serves.
#include "AutomationFailure.h"
#include "DrawingJson.h"
#include "QtStrings.h"
#include "cad/AutomationError.h"
#include "model/Control.h"
#include "model/ServerObject.h"
#include "model/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using namespace drawserver;
using ordanex::cad::AutomationError;
using ordanex::cad::DispatchPtr;
using ordanex::cad::Int16Array;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

// Exercises the drawing server's object model in one process, mostly by calling members by name on
// dispatch objects and then checking both the returned values and the drawing behind them. The
// usual path is to load a small JSON drawing into a session, fetch the document from the
// application, reach entities by handle and compare numbers worked out by hand. Prompts are
// answered from a scripted queue, so an answer has to be queued before a synchronous call that
// asks for it; a call without one fails. Tests that use the shared fixture build a fresh session
// each, so changes do not leak from one test to the next. Some tests skip the dispatch layer and
// work on the drawing, the JSON reader and writer or the control commands directly.
Q_DECLARE_METATYPE(ordanex::cad::Variant)

namespace {

// Expected values throughout the tests are derived from these numbers, so a change here moves
// them. The insertion point given for A2 is not the one in force: with alignment 10 the text is
// centred on (60, 5), and being 2 × 2 × 0.8 = 3.2 long and 2 high it starts at (58.4, 4). C4 is
// the highest handle, which makes C5 the next one given out. Points are written with two or three
// numbers on purpose.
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

// Two block definitions, one placed inside the other, and two references to the outer one.
const QByteArray BlockFixture = R"({
  "blocks": [
    {"name": "Tag", "base": [1, 1], "entities": [
      {"handle": "D1", "type": "TEXT", "text": "部番", "insertion": [1, 1], "height": 2},
      {"handle": "D2", "type": "ATTDEF", "tag": "NO", "prompt": "番号", "text": "0", "insertion": [1, 4], "height": 2},
      {"handle": "D3", "type": "INSERT", "name": "mark", "insertion": [10, 1]}]},
    {"name": "MARK", "entities": [
      {"handle": "E1", "type": "TEXT", "text": "x", "insertion": [0, 0], "height": 1}]}
  ],
  "entities": [
    {"handle": "F1", "type": "INSERT", "name": "TAG", "insertion": [100, 50], "rotation": 1.5707963267948966,
     "scale": [2, 2], "attributes": [{"handle": "F2", "tag": "NO", "text": "7", "insertion": [100, 56], "height": 4}]},
    {"handle": "F3", "type": "INSERT", "name": "tag", "insertion": [0, 0]}
  ]
})";

// B2 stands where its block B1 would be, so a filter that yields B1 proves that a picked attribute
// leads to its block. The rest follows the drawing order, which the expected selections rely on.
const QStringList AllHandles{"A1", "A2", "B2", "C1", "C2", "C3", "C4"};

std::u16string u16(const QString& s)
{
    return s.toStdU16String();
}

QString str(const Variant& v)
{
    return QString::fromStdU16String(v.toString());
}

// The tolerance is absolute, which suits the small coordinates used here. A NaN on either side
// gives false, so a broken coordinate fails the check instead of slipping through.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

// A macro rather than a function, because QVERIFY2 returns from the function it stands in: a
// failure has to end the test itself. The actual point is copied first, so an expression that
// calls the server runs once even when the message is built. The do-while makes it one statement,
// which an if without braces depends on.
#define COMPARE_POINT(actual, ex, ey, ez)                                  \
    do {                                                                   \
        const ordanex::cad::Point p_ = (actual);                           \
        QVERIFY2(near(p_.x, ex) && near(p_.y, ey) && near(p_.z, ez),       \
                 qPrintable(QStringLiteral("(%1, %2, %3) != (%4, %5, %6)") \
                                .arg(p_.x)                                 \
                                .arg(p_.y)                                 \
                                .arg(p_.z)                                 \
                                .arg(ex)                                   \
                                .arg(ey)                                   \
                                .arg(ez)));                                \
    } while (false)

// A session with the fixture already open, together with shortcuts to its objects. One is built
// per test function run, so a data-driven test starts from the untouched drawing for each row.
struct Model {
    Model() { session.open(readDrawingJson(Fixture), u"fixture.json"); }

    // Asks the application anew on each call and keeps nothing, so after a close and a new drawing
    // it returns the new document, while a pointer saved earlier still refers to the dead one.
    DispatchPtr doc() { return session.application()->get(u"ActiveDocument").toObject(); }
    // Goes through HandleToObject, so an unknown handle throws instead of giving an empty pointer.
    // The object refers to an entity that may be erased later; calls on it then fail.
    DispatchPtr entity(const QString& handle) { return doc()->call(u"HandleToObject", {u16(handle)}).toObject(); }
    DispatchPtr utility() { return doc()->get(u"Utility").toObject(); }
    // The way around the dispatch layer: tests change something through members and look here to
    // see what really became of the drawing.
    Drawing& drawing() { return session.document()->drawing; }

    // GetBoundingBox hands its two corners back through its arguments. That is why invoke is used
    // with a named array, which the call fills in place, and not call with a temporary list. The
    // first corner is the minimum, the second the maximum.
    std::pair<ordanex::cad::Point, ordanex::cad::Point> box(const DispatchPtr& e)
    {
        VariantArray args{Variant(), Variant()};
        e->invoke(u"GetBoundingBox", ordanex::cad::InvokeKind::Method, args);
        return {args[0].toPoint(), args[1].toPoint()};
    }

    // Has to be declared before the session, which is constructed from it: members are built in
    // declaration order and destroyed in reverse, so the input is there first and goes last.
    ScriptedInput input;
    Session session{input};
};

// The two kinds of failure the tests tell apart: the member exists but the call was refused, or
// the object has no such member for that kind of call.
const FailureKind Failed = AutomationError::Kind::Failed;
const FailureKind UnknownMember = AutomationError::Kind::UnknownMember;

} // namespace

// Qt Test runs the private slots; one whose name ends in _data fills the table for the slot of the
// same name, which then runs once per row. A new data-driven test therefore needs both slots
// declared here with matching names.
class TestDrawModel : public QObject {
    Q_OBJECT
private slots:
    void selectionFilter_data();
    void selectionFilter();
    void selectionSetKeepsAndErases();
    void textBoundingBox_data();
    void textBoundingBox();
    void alignmentKeepsTheText_data();
    void alignmentKeepsTheText();
    void otherBoundingBoxes_data();
    void otherBoundingBoxes();
    void bulgedPolylineBoxes_data();
    void bulgedPolylineBoxes();
    void copyAndMove();
    void blockCopyTakesItsAttributes();
    void undoGroups();
    void undoSteps_data();
    void undoSteps();
    void controlCommands_data();
    void controlCommands();
    void picks();
    void pendingPickIsAnsweredLater();
    void applicationAndDocument();
    void jsonRoundTrip();
    void blockDefinitions();
    void nestedPicks_data();
    void nestedPicks();
    void badDrawings_data();
    void badDrawings();
    void refusesNonFiniteValues_data();
    void refusesNonFiniteValues();
    void addTextRefusesNonFinitePoints();
    void membersByEntityKind_data();
    void membersByEntityKind();
    void memberNamesForHosts();
};

// Patterns are matched against the type names of the drawing file, such as LWPOLYLINE, and not
// against the entityName values such as AcDbText. A star may stand for nothing at all, which is
// how *LINE takes in LINE as well as LWPOLYLINE, while a question mark needs exactly one
// character, so M?EXT finds MTEXT but not TEXT.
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
    // The pick names B2, yet the result is B1: the attribute is replaced by its block reference
    // before the filter looks at the type.
    QTest::newRow("an attribute selects its block") << "INSERT" << QStringList{"B1"};
    QTest::newRow("no match") << "HATCH" << QStringList{};
}

// Offers the whole drawing as one window selection and lets the filter narrow it down, so the
// result depends on the pattern alone.
void TestDrawModel::selectionFilter()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, selected);
    Model m;
    const DispatchPtr set = m.doc()->get(u"ActiveSelectionSet").toObject();
    m.input.queue({PickAnswer::Kind::Selection, {}, {}, qtext::handles(AllHandles)});
    // The filter is a pair of parallel arrays, codes in the first and values in the second; code 0
    // goes with the type name pattern. The codes are passed as 16-bit integers.
    set->call(u"SelectOnScreen", {Int16Array{0}, VariantArray{u16(pattern)}});

    QStringList got;
    // Items are numbered from zero. Collecting them in sequence means the comparison below checks
    // the order as well as the contents: TEXT,CIRCLE must give A1, A2, C4.
    const int count = set->get(u"Count").toInt();
    for (int i = 0; i < count; ++i)
        got << str(set->call(u"Item", {std::int32_t(i)}).toObject()->get(u"Handle"));
    QCOMPARE(got, selected);
}

// Each SelectOnScreen uses up one queued answer, so the three answers queued here serve the three
// calls below in the same order.
void TestDrawModel::selectionSetKeepsAndErases()
{
    Model m;
    const DispatchPtr set = m.doc()->get(u"ActiveSelectionSet").toObject();
    m.input.queue({PickAnswer::Kind::Entity, u"C1", {}, {}});
    m.input.queue({PickAnswer::Kind::Selection, {}, {}, {u"C1", u"C2"}});
    m.input.queue({PickAnswer::Kind::Nothing, {}, {}, {}});
    set->call(u"SelectOnScreen");
    set->call(u"SelectOnScreen"); // adds, without doubles
    set->call(u"SelectOnScreen"); // nothing picked: the set stays
    // C1 came from the first pick and again from the second, together with C2; counted once each,
    // that makes two. The third pick was empty and neither cleared the set nor failed.
    QCOMPARE(set->get(u"Count").toInt(), 2);

    set->call(u"Clear");
    QCOMPARE(set->get(u"Count").toInt(), 0);
    QVERIFY(m.drawing().find(u"C1")); // clearing keeps the entities

    m.input.queue({PickAnswer::Kind::Selection, {}, {}, {u"C1", u"C2"}});
    set->call(u"SelectOnScreen");
    // Unlike Clear, Erase removes the entities from the drawing, and it leaves the set empty too,
    // so no item refers to something that is gone.
    set->call(u"Erase");
    QVERIFY(!m.drawing().find(u"C1"));
    QVERIFY(!m.drawing().find(u"C2"));
    QCOMPARE(set->get(u"Count").toInt(), 0);

    // Cancelling is not the same as picking nothing: the empty answer above let the call succeed,
    // this one makes it fail.
    m.input.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
    QCOMPARE(failureOf([&] { set->call(u"SelectOnScreen"); }), Failed);
}

// The rows set one thing apart at a time: character widths first, then alignment codes, then
// rotation. The box is the outline of the text turned with it, and the insertion point is the left
// end of the baseline, which moves whenever the text is anchored somewhere else.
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
    QTest::newRow("left on the baseline")
        << "AB" << 2.0 << 1.0 << 0.0 << 0 << QPointF(10, 0) << QRectF(10, 0, 2.4, 2) << QPointF(10, 0);
    // Two wide characters of height 2 at factor 0.5 are 2 × 2 × 0.5 = 2 long. The factor squeezes
    // the length but leaves the height at 2.
    QTest::newRow("wide characters, width factor")
        << "部品" << 2.0 << 0.5 << 0.0 << 0 << QPointF(0, 0) << QRectF(0, 0, 2, 2) << QPointF(0, 0);
    // Half-width katakana lie outside the ASCII range but count as narrow, so two of them at
    // height 1 are 1.2 long and not 2.
    QTest::newRow("half-width kana is narrow")
        << "ｱｲ" << 1.0 << 1.0 << 0.0 << 0 << QPointF(0, 0) << QRectF(0, 0, 1.2, 1) << QPointF(0, 0);
    // The character takes two UTF-16 units. Measured unit by unit the text would come out longer
    // than the 1 expected for one wide character.
    QTest::newRow("a surrogate pair is one character")
        << "𠀋" << 1.0 << 1.0 << 0.0 << 0 << QPointF(0, 0) << QRectF(0, 0, 1, 1) << QPointF(0, 0);
    // The point is half the height above the baseline: from y = 5 and a height of 10 the baseline
    // falls on 0. The length is 3 × 0.6 × 10 = 18.
    QTest::newRow("9 middle left") << "ABC" << 10.0 << 1.0 << 0.0 << 9 << QPointF(0, 5) << QRectF(0, 0, 18, 10)
                                   << QPointF(0, 0);
    QTest::newRow("10 middle centre") << "ABC" << 10.0 << 1.0 << 0.0 << 10 << QPointF(0, 0) << QRectF(-9, -5, 18, 10)
                                      << QPointF(-9, -5);
    // The factor halves the length to 9 and the text still ends at the alignment point, so its
    // start lies at -9 instead of -18.
    QTest::newRow("11 middle right, width factor")
        << "ABC" << 10.0 << 0.5 << 0.0 << 11 << QPointF(0, 0) << QRectF(-9, -5, 9, 10) << QPointF(-9, -5);
    // The length is 5 × 0.6 × 4 = 12 and now runs upwards from y = 20 to 32. The baseline start
    // lies 2 below the point in the text's own directions; a quarter turn carries (0, -2) to (2,
    // 0), which gives the insertion point (14, 20).
    QTest::newRow("9 turned a quarter about its point") << "ABCDE" << 4.0 << 1.0 << std::numbers::pi / 2 << 9
                                                        << QPointF(12, 20) << QRectF(10, 20, 4, 12) << QPointF(14, 20);
    // After a quarter turn the text's upward direction points to the left, so the height of 2
    // covers x from -2 to 0 and the length of 2.4 runs up along y.
    QTest::newRow("left turned a quarter")
        << "AB" << 2.0 << 1.0 << std::numbers::pi / 2 << 0 << QPointF(0, 0) << QRectF(-2, 0, 2, 2.4) << QPointF(0, 0);
    QTest::newRow("1 centre on the baseline")
        << "ABC" << 10.0 << 1.0 << 0.0 << 1 << QPointF(0, 0) << QRectF(-9, 0, 18, 10) << QPointF(-9, 0);
    // The point is the upper right corner of the text, so both the whole length of 18 and the
    // whole height of 10 are taken off to find the insertion point.
    QTest::newRow("8 top right") << "ABC" << 10.0 << 1.0 << 0.0 << 8 << QPointF(0, 0) << QRectF(-18, -10, 18, 10)
                                 << QPointF(-18, -10);
    // The bottom line lies a third of the height below the baseline.
    QTest::newRow("13 bottom centre") << "ABC" << 9.0 << 1.0 << 0.0 << 13 << QPointF(0, 0) << QRectF(-8.1, 3, 16.2, 9)
                                      << QPointF(-8.1, 3);
    // Middle of the whole height, from the bottom line to the top.
    QTest::newRow("4 middle") << "ABC" << 9.0 << 1.0 << 0.0 << 4 << QPointF(0, 0) << QRectF(-8.1, -3, 16.2, 9)
                              << QPointF(-8.1, -3);
    // The baseline start is 2 below the top left point before turning; turned, (0, -2) becomes (2,
    // 0). The box again begins at the alignment point because the height extends from x = 2 back
    // to 0.
    QTest::newRow("6 top left turned a quarter")
        << "AB" << 2.0 << 1.0 << std::numbers::pi / 2 << 6 << QPointF(0, 0) << QRectF(0, 0, 2, 2.4) << QPointF(2, 0);
}

// The expected points show where each alignment holds a text that does not move. Left to right
// they lie at x = 10, 12 and 14, the start, middle and end of a text 4 long.
void TestDrawModel::alignmentKeepsTheText_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QPointF>("alignmentPoint");
    // "部品" of height 2 from (10, 20): 4 long, its bottom line 2/3 below the baseline.
    const double bottom = 20 - 2.0 / 3;
    // The position in this list is the alignment code, 0 to 14, so entries cannot be reordered.
    // Aligned and fit use the right end of the baseline as their point. Middle takes the whole
    // height from 2/3 below the baseline to 2 above it, whose centre is 2/3 above; the middle row
    // of codes takes half of the height above the baseline, which is y = 21.
    const QList<std::pair<const char*, QPointF>> codes{
        {"left", {10, 20}},
        {"centre", {12, 20}},
        {"right", {14, 20}},
        {"aligned", {14, 20}},
        {"middle", {12, 20 + 2.0 / 3}},
        {"fit", {14, 20}},
        {"top left", {10, 22}},
        {"top centre", {12, 22}},
        {"top right", {14, 22}},
        {"middle left", {10, 21}},
        {"middle centre", {12, 21}},
        {"middle right", {14, 21}},
        {"bottom left", {10, bottom}},
        {"bottom centre", {12, bottom}},
        {"bottom right", {14, bottom}},
    };
    for (int code = 0; code < codes.size(); ++code)
        QTest::newRow(codes[code].first) << code << codes[code].second;
}

// A new alignment leaves the text where it stood and puts its alignment point where the
// alignment asks; back to left-aligned, nothing has moved either.
void TestDrawModel::alignmentKeepsTheText()
{
    QFETCH(int, alignment);
    QFETCH(QPointF, alignmentPoint);
    Model m;
    const DispatchPtr space = m.doc()->get(u"ModelSpace").toObject();
    // A new text is left-aligned with a width factor of 1, so two wide characters of height 2 span
    // 4 units. The expected points in the table depend on these defaults.
    const DispatchPtr t = space->call(u"AddText", {u"部品", ordanex::cad::Point{10, 20, 0}, 2.0}).toObject();
    const auto boxBefore = m.box(t);

    t->put(u"Alignment", std::int32_t(alignment));
    QCOMPARE(t->get(u"Alignment").toInt(), alignment);
    COMPARE_POINT(t->get(u"TextAlignmentPoint").toPoint(), alignmentPoint.x(), alignmentPoint.y(), 0.0);
    // Changing the alignment recalculates the alignment point from the insertion point, not the
    // other way round. If the old anchor were kept instead, the text would jump.
    COMPARE_POINT(t->get(u"InsertionPoint").toPoint(), 10.0, 20.0, 0.0);
    const auto boxAfter = m.box(t);
    COMPARE_POINT(boxAfter.first, boxBefore.first.x, boxBefore.first.y, 0.0);
    COMPARE_POINT(boxAfter.second, boxBefore.second.x, boxBefore.second.y, 0.0);

    // Left-aligned again, the text reports its insertion point as its alignment point too,
    // whatever alignment it had in between.
    t->put(u"Alignment", std::int32_t(0));
    COMPARE_POINT(t->get(u"InsertionPoint").toPoint(), 10.0, 20.0, 0.0);
    COMPARE_POINT(t->get(u"TextAlignmentPoint").toPoint(), 10.0, 20.0, 0.0);
}

// Builds the text through the object members and then checks the box, the insertion point and the
// anchor together, since one can be right while another has drifted.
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
    const ordanex::cad::Point p{at.x(), at.y(), 0};
    const DispatchPtr t = space->call(u"AddText", {u16(text), p, height}).toObject();
    // The default has to be 1, because the rows with no factor of their own work out their lengths
    // from it.
    QCOMPARE(t->get(u"ScaleFactor").toDouble(), 1.0);
    // The order the tool sets them in: the alignment point stays put through the later changes.
    if (alignment != 0) {
        // The alignment has to come first: setting the alignment point on a left-aligned text is
        // refused.
        t->put(u"Alignment", std::int32_t(alignment));
        t->put(u"TextAlignmentPoint", p);
    }
    // Width factor and rotation change the outline about the fixed anchor. With an alignment set
    // the insertion point is the one that moves; for a left-aligned text the insertion point is
    // itself the anchor.
    t->put(u"ScaleFactor", widthFactor);
    t->put(u"Rotation", rotation);

    const auto [min, max] = m.box(t);
    // QRectF calls its smaller y the top, while y grows upwards in the drawing. So top() is the
    // lower edge here and bottom(), which is y plus height, the upper one.
    COMPARE_POINT(min, box.left(), box.top(), 0.0);
    COMPARE_POINT(max, box.right(), box.bottom(), 0.0);
    COMPARE_POINT(t->get(u"InsertionPoint").toPoint(), insertion.x(), insertion.y(), 0.0);
    if (alignment != 0)
        COMPARE_POINT(t->get(u"TextAlignmentPoint").toPoint(), at.x(), at.y(), 0.0);
}

// Expected boxes for the fixture's entities as they were loaded, with nothing changed first.
void TestDrawModel::otherBoundingBoxes_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QRectF>("box");
    // A horizontal line gives a box without height; the result has to be a flat box and not an
    // empty one.
    QTest::newRow("line") << "C1" << QRectF(0, 0, 100, 0);
    QTest::newRow("polyline") << "C2" << QRectF(0, 0, 80, 12);
    QTest::newRow("circle") << "C4" << QRectF(3, 3, 4, 4);
    // Two lines hanging from the top left corner, as long as the longest.
    QTest::newRow("multi-line text") << "C3" << QRectF(0, 44, 7.2, 6);
    // The reference adds its own point (0, 100) to the box of its attribute, which starts at (5,
    // 100) and is 0.6 × 2.5 = 1.5 long and 2.5 high. The fixture has no definition for PART, so
    // there is nothing else to span.
    QTest::newRow("block: insertion point and attributes") << "B1" << QRectF(0, 100, 6.5, 2.5);
    // The text is centred on (60, 5) and 3.2 by 2 in size, so half of each is taken off to reach
    // the corner (58.4, 4).
    QTest::newRow("aligned text with width factor") << "A2" << QRectF(58.4, 4, 3.2, 2);
}

void TestDrawModel::otherBoundingBoxes()
{
    QFETCH(QString, handle);
    QFETCH(QRectF, box);
    Model m;
    const auto [min, max] = m.box(m.entity(handle));
    // Heights are left out of the comparison: the table holds flat rectangles, while the circle's
    // centre lies at z = 1.
    QVERIFY2(near(min.x, box.left()) && near(min.y, box.top()) && near(max.x, box.right()) && near(max.y, box.bottom()),
             qPrintable(QStringLiteral("(%1, %2)-(%3, %4)").arg(min.x).arg(min.y).arg(max.x).arg(max.y)));
}

// A bulge belongs to the segment that starts at the vertex of the same index, so the last one
// describes the segment back to the first vertex and counts when the polyline is closed.
void TestDrawModel::bulgedPolylineBoxes_data()
{
    QTest::addColumn<QList<QPointF>>("vertices");
    QTest::addColumn<QList<double>>("bulges");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QRectF>("box");
    const QList<QPointF> chord{{0, 0}, {2, 0}};
    const QList<QPointF> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // A bulge of 1 is a half circle, counter-clockwise from the first vertex to the next.
    QTest::newRow("counter-clockwise half circle") << chord << QList<double>{1} << false << QRectF(0, -1, 2, 1);
    // The sign turns the arc to the other side of the chord. From (0, 0) to (2, 0) a clockwise
    // half circle of radius 1 rises to y = 1, where the counter-clockwise one dips to -1.
    QTest::newRow("clockwise half circle") << chord << QList<double>{-1} << false << QRectF(0, 0, 2, 1);
    // The fourth bulge sits on the segment from (0, 2) down to (0, 0). Counter-clockwise it swings
    // out to x = -1, so the box grows from 2 to 3 wide, although no vertex lies there.
    QTest::newRow("on the closing segment") << square << QList<double>{0, 0, 0, 1} << true << QRectF(-1, 0, 3, 2);
    QTest::newRow("closing segment of an open one")
        << square << QList<double>{0, 0, 0, 1} << false << QRectF(0, 0, 2, 2);
}

// Fills an entity by hand and asks the drawing for its box, with no session or dispatch object in
// between, since neither plays a part in the arithmetic.
void TestDrawModel::bulgedPolylineBoxes()
{
    QFETCH(QList<QPointF>, vertices);
    QFETCH(QList<double>, bulges);
    QFETCH(bool, closed);
    QFETCH(QRectF, box);
    Drawing d;
    Entity e;
    e.kind = EntityKind::Polyline;
    for (const QPointF& v : vertices)
        e.vertices.push_back({v.x(), v.y(), 0});
    // Runs parallel to the vertices, one number for each; the JSON reader refuses a list that is
    // longer than the vertices.
    e.bulges.assign(bulges.begin(), bulges.end());
    e.closed = closed;
    // The box is asked of the entity as stored: add takes it into the drawing and its result is
    // used to look it up again.
    const auto [min, max] = d.boundingBox(d.at(d.add(e)));
    QVERIFY2(near(min.x, box.left()) && near(min.y, box.top()) && near(max.x, box.right()) && near(max.y, box.bottom()),
             qPrintable(QStringLiteral("(%1, %2)-(%3, %4)").arg(min.x).arg(min.y).arg(max.x).arg(max.y)));
}

// Uses A2 because its alignment, width factor and anchor differ from the defaults, so a copy that
// lost one of them would show.
void TestDrawModel::copyAndMove()
{
    Model m;
    const DispatchPtr original = m.entity(QStringLiteral("A2"));
    const DispatchPtr copy = original->call(u"Copy").toObject();
    const QString copyHandle = str(copy->get(u"Handle"));
    QVERIFY(copyHandle != u"A2");
    // The comparison is exact and includes the derived insertion point, so the copy must start in
    // precisely the same place as its original.
    for (const char16_t* property : {u"EntityName", u"TextString", u"Height", u"Alignment", u"ScaleFactor", u"Rotation",
                                     u"InsertionPoint", u"TextAlignmentPoint"})
        QCOMPARE(copy->get(property), original->get(property));

    // Moves by the difference of the two points, here (100, 20), and not to the second point. The
    // anchor goes from (60, 5) to (160, 25), and the insertion point has to follow by the same
    // amount.
    copy->call(u"Move", {ordanex::cad::Point{0, 0, 0}, ordanex::cad::Point{100, 20, 0}});
    COMPARE_POINT(copy->get(u"TextAlignmentPoint").toPoint(), 160.0, 25.0, 0.0);
    const ordanex::cad::Point before = original->get(u"InsertionPoint").toPoint();
    COMPARE_POINT(copy->get(u"InsertionPoint").toPoint(), before.x + 100, before.y + 20, 0.0);
    COMPARE_POINT(original->get(u"TextAlignmentPoint").toPoint(), 60.0, 5.0, 0.0);
    // A copy is appended to the drawing order, behind the entities that were there.
    QCOMPARE(qtext::str(m.drawing().order().back()), copyHandle);

    // The dispatch object outlives the entity. Calls on it must fail as refused, not reach into
    // something that no longer exists.
    copy->call(u"Erase");
    QVERIFY(!m.drawing().find(qtext::view(copyHandle)));
    QCOMPARE(failureOf([&] { copy->get(u"TextString"); }), Failed);
}

// A block reference owns its attributes through handles, so copying the reference has to copy the
// attribute entities too. If the copy shared B2, moving or erasing it would damage the original.
void TestDrawModel::blockCopyTakesItsAttributes()
{
    Model m;
    const DispatchPtr copy = m.entity(QStringLiteral("B1"))->call(u"Copy").toObject();
    copy->call(u"Move", {ordanex::cad::Point{0, 0, 0}, ordanex::cad::Point{10, 0, 0}});
    // Refers straight into the drawing and so stays valid only while the entity exists; it must
    // not be used after the Erase below.
    const Entity& block = m.drawing().at(copy->get(u"Handle").toString());
    QCOMPARE(block.attributes.size(), std::size_t(1));
    QVERIFY(block.attributes.front() != u"B2");
    const Entity& attribute = m.drawing().at(block.attributes.front());
    // The link runs both ways: the block lists the attribute's handle and the attribute names its
    // owner. The copied attribute has to name the copy, not B1.
    QCOMPARE(qtext::str(attribute.owner), qtext::str(block.handle));
    QCOMPARE(qtext::str(attribute.text), QStringLiteral("1"));
    // The move of the block carried its attribute from x = 5 to 15, and the original attribute
    // stayed where it was.
    COMPARE_POINT(attribute.insertion, 15.0, 100.0, 0.0);
    COMPARE_POINT(m.drawing().at(u"B2").insertion, 5.0, 100.0, 0.0);

    // An attribute lives and dies with its block.
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("B2"))->call(u"Copy"); }), Failed);
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("B2"))->call(u"Erase"); }), Failed);
    const QString attributeHandle = qtext::str(attribute.handle); // the reference dies with the entity
    copy->call(u"Erase");
    QVERIFY(!m.drawing().find(qtext::view(attributeHandle)));
}

// Undo marks sent through the document are checked against the counts kept by the document model.
// Closed groups are counted apart from the one that may still be open.
void TestDrawModel::undoGroups()
{
    Model m;
    const DispatchPtr doc = m.doc();
    Document& d = *m.session.document();
    doc->call(u"EndUndoMark"); // an end without a start is ignored
    QCOMPARE(d.undoGroups(), 0);

    doc->call(u"StartUndoMark");
    // The first change falls in the first group and the later ones in the second. The undo checks
    // below depend on this split.
    m.entity(QStringLiteral("A1"))->put(u"TextString", u"M8");
    QVERIFY_THROWS_EXCEPTION(AutomationError, d.undo()); // still open
    doc->call(u"StartUndoMark");                         // marks do not nest: this closes the first group
    QCOMPARE(d.undoGroups(), 1);
    QCOMPARE(d.openUndoGroups(), 1);
    const QString added = str(doc->get(u"ModelSpace")
                                  .toObject()
                                  ->call(u"AddText", {u"new", ordanex::cad::Point{}, 1.0})
                                  .toObject()
                                  ->get(u"Handle"));
    // The second group now holds an added text and an erased line, so undoing it has to remove one
    // entity and bring another back.
    m.entity(QStringLiteral("C1"))->call(u"Erase");
    doc->call(u"EndUndoMark");
    doc->call(u"EndUndoMark"); // the doubled end finds no group open
    QCOMPARE(d.openUndoGroups(), 0);
    QCOMPARE(d.undoGroups(), 2);

    d.undo();
    QCOMPARE(d.undoGroups(), 1);
    // One undo took back both changes of the second group and left the first alone: the text still
    // reads M8.
    QCOMPARE(qtext::str(m.drawing().at(u"A1").text), QStringLiteral("M8"));
    QVERIFY(m.drawing().find(u"C1"));
    QVERIFY(!m.drawing().find(qtext::view(added)));
    d.undo();
    QCOMPARE(qtext::str(m.drawing().at(u"A1").text), QStringLiteral("M6"));
    QVERIFY_THROWS_EXCEPTION(AutomationError, d.undo());

    // Handles are not given out twice, even after an undo.
    const QString next = str(doc->get(u"ModelSpace")
                                 .toObject()
                                 ->call(u"AddText", {u"again", ordanex::cad::Point{}, 1.0})
                                 .toObject()
                                 ->get(u"Handle"));
    // The fixture ends at C4, so the added text got C5. Undo removed that text, but the counter
    // did not go back with it, hence C6. Reusing C5 would let a client that remembered the old
    // handle reach a different entity.
    QCOMPARE(added, QStringLiteral("C5"));
    QCOMPARE(next, QStringLiteral("C6"));
}

// Every change is a step of the undo: a closed group is one, a run of changes outside any group
// up to the next prompt is one; undo and redo take one step at a time.
void TestDrawModel::undoSteps_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("after"); // the drawing order (attributes in brackets), A1's text, groups, last failure
    const QString original = QStringLiteral("A1 A2 B1[B2] C1 C2 C3 C4");
    // Scripts are split at blanks, so an operation and its argument have to be written without
    // one. The row name doubles as the description of the rule it checks.
    auto row = [&](const char* name, const QString& script, const QString& after) {
        QTest::newRow(name) << script.split(u' ') << after;
    };
    // Both changes go in a single undo, and the group count drops to 0 because the group now waits
    // to be redone.
    row("a group is one step", "start set:a set:b end undo", original + " A1=M6 groups=0");
    // The run of a and b before the prompt remains a step of its own, yet groups stays at 0: that
    // number counts marked groups, not loose runs.
    row("a run outside groups ends at a prompt", "set:a set:b prompt set:c undo", original + " A1=b groups=0");
    row("changes after a group are a step of their own", "start set:a end prompt add undo",
        original + " A1=a groups=1");
    row("then the group", "start set:a end prompt add undo undo", original + " A1=M6 groups=0");
    row("changes before a group are a step of their own", "set:a start set:b end undo", original + " A1=a groups=0");
    // The second start closes the first group with a in it. One undo removes b, and the first
    // group is left, so the count is 1.
    row("a second start closes the first group", "start set:a start set:b end undo", original + " A1=a groups=1");
    row("an open group refuses undo", "start set:a undo",
        original + " A1=a groups=0 !取り消しグループが開いたままです");
    row("redo makes the step again", "start set:a end undo redo", original + " A1=a groups=1");
    row("a new change leaves nothing to redo", "start set:a end undo set:b redo",
        original + " A1=b groups=0 !やり直す操作がありません");
    // Besides the text's removal, the expected order demands that C1 returns to its old place
    // between B1 and C2, not at the end.
    row("erase and add in one step", "start erase:C1 add end undo", original + " A1=M6 groups=0");
    // Redo brings the added text back under the same handle, C5. With a new one, handles handed
    // out before the undo would no longer fit.
    row("erase and add made again", "start erase:C1 add end undo redo", "A1 A2 B1[B2] C2 C3 C4 C5 A1=M6 groups=1");
    row("a block comes back with its attribute", "erase:B1 undo", original + " A1=M6 groups=0");
    // Reading a property must not open a step, otherwise an undo would succeed and change nothing.
    row("reading changes nothing", "read undo", original + " A1=M6 groups=0 !取り消す操作がありません");
    row("nothing before the first step", "set:a undo undo", original + " A1=M6 groups=0 !取り消す操作がありません");
}

// A small interpreter for the scripts: it carries out one operation after another and then
// describes the resulting drawing in one line for comparison.
void TestDrawModel::undoSteps()
{
    QFETCH(QStringList, script);
    QFETCH(QString, after);
    Model m;
    const DispatchPtr doc = m.doc();
    Document& d = *m.session.document();
    QString failure;
    for (const QString& op : std::as_const(script)) {
        // Whatever follows the first colon, or an empty string for operations that have none.
        const QString arg = op.section(u':', 1);
        // Each operation is guarded by itself, so a refused undo does not end the script. The
        // state after the failure is still shown, which proves that the refusal changed nothing.
        try {
            if (op == u"start")
                doc->call(u"StartUndoMark");
            else if (op == u"end")
                doc->call(u"EndUndoMark");
            else if (op.startsWith(u"set:"))
                m.entity(QStringLiteral("A1"))->put(u"TextString", u16(arg));
            else if (op == u"read")
                m.entity(QStringLiteral("A1"))->get(u"TextString");
            else if (op == u"add")
                doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"new", ordanex::cad::Point{}, 1.0});
            else if (op.startsWith(u"erase:"))
                m.entity(arg)->call(u"Erase");
            else if (op == u"prompt") {
                // The answer must be waiting before GetPoint runs. The point itself is ignored;
                // what matters is that a prompt took place, as that ends the current run of
                // changes.
                m.input.queue({PickAnswer::Kind::Point, {}, {1, 2, 0}, {}});
                m.utility()->call(u"GetPoint", {Variant(), u"点: "});
            } else if (op == u"undo")
                d.undo();
            else if (op == u"redo")
                d.redo();
            else
                QFAIL(qPrintable(op));
        } catch (const AutomationError& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    QStringList shown;
    // Attributes are not part of the drawing order, so they are shown in brackets behind the block
    // that owns them. That way a block restored without its attribute is noticed.
    for (const std::u16string& h : m.drawing().order()) {
        const Entity& e = m.drawing().at(h);
        shown << qtext::str(h)
                + (e.attributes.empty() ? QString() : u'[' + qtext::list(e.attributes).join(u' ') + u']');
    }
    shown << QStringLiteral("A1=") + qtext::str(m.drawing().at(u"A1").text)
          << QStringLiteral("groups=") + QString::number(d.undoGroups());
    if (!failure.isEmpty())
        shown << u'!' + failure;
    QCOMPARE(shown.join(u' '), after);
}

namespace {

// Supplies what the control object asks of its host without touching a disk. Opening and saving
// refuse with a fixed text, so a test can tell that a command got as far as the host.
class FileLessServices final : public ControlServices {
public:
    // Returns the document's name instead of real JSON, enough to see that the control object
    // passed on the session's current drawing.
    std::u16string drawingJson(const Document& d) override { return u"drawing of " + d.name; }
    void open(Session&, const std::u16string&) override { fail("no files"); }
    void save(const Session&, const std::u16string&) override { fail("no files"); }
    void quit() override {}
};

} // namespace

// The commands by name, as the COM host serves them: what each refuses, and with what text.
void TestDrawModel::controlCommands_data()
{
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<QString>("member");
    // The whole argument list travels as one Variant holding an array, since a test table needs a
    // column type that Qt knows as a metatype.
    QTest::addColumn<Variant>("args");
    QTest::addColumn<QString>("failure"); // empty: served
    QTest::newRow("point") << "PickPoint" << Variant(VariantArray{1.0, 2.0}) << "";
    QTest::newRow("point in 3D, any letter case") << "pickpoint" << Variant(VariantArray{1.0, 2.0, 3.0}) << "";
    QTest::newRow("point of four numbers")
        << "PickPoint" << Variant(VariantArray{1.0, 2.0, 3.0, 4.0}) << "点は 2 つか 3 つの有限の数です";
    QTest::newRow("point not finite") << "PickPoint" << Variant(VariantArray{inf, 2.0})
                                      << "点は 2 つか 3 つの有限の数です";
    // The handle is looked up when the command is given, not when a prompt later takes the answer,
    // so the caller who made the mistake gets the message.
    QTest::newRow("pick of nothing") << "PickEntity" << Variant(VariantArray{u"FFFF"})
                                     << "ハンドル FFFF の図形はありません";
    // One bad handle spoils the selection: A1 exists, but no answer may be queued for it alone.
    QTest::newRow("selection with one of nothing")
        << "Select" << Variant(VariantArray{VariantArray{u"A1", u"FFFF"}}) << "ハンドル FFFF の図形はありません";
    // The arguments are handle, text, x, y and height. With an empty handle the drawing chooses
    // one and the command returns it.
    QTest::newRow("text") << "AddText" << Variant(VariantArray{u"", u"x", 1.0, 2.0, 2.5}) << "";
    QTest::newRow("text of a handle in use")
        << "AddText" << Variant(VariantArray{u"A1", u"x", 1.0, 2.0, 2.5}) << "ハンドル A1 が重複しています";
    // An infinite height is refused with the same text as an infinite coordinate.
    QTest::newRow("text too high") << "AddText" << Variant(VariantArray{u"", u"x", 1.0, 2.0, inf})
                                   << "座標は有限の数です";
    QTest::newRow("arguments missing") << "AddText" << Variant(VariantArray{u"", u"x"}) << "AddText の引数が足りません";
    QTest::newRow("drawing from the host") << "Drawing" << Variant(VariantArray{}) << "";
    // Reaches the host's services, whose own refusal comes back unchanged as the failure text.
    QTest::newRow("files through the host") << "Open" << Variant(VariantArray{u"a.dxf"}) << "no files";
    QTest::newRow("variable") << "SetVariable" << Variant(VariantArray{u"pdmode", 3}) << "";
    QTest::newRow("variable with a line break in its name")
        << "SetVariable" << Variant(VariantArray{u"PD\nMODE", 3}) << "システム変数の名前に改行は使えません";
    QTest::newRow("undo of nothing") << "Undo" << Variant(VariantArray{}) << "取り消す操作がありません";
    QTest::newRow("unknown") << "Redraw" << Variant(VariantArray{})
                             << "制御オブジェクトに Redraw というメンバーはありません";
}

// Calls each command once by name and compares the error text, empty when it was served. What the
// command left behind is then checked according to its kind.
void TestDrawModel::controlCommands()
{
    QFETCH(QString, member);
    QFETCH(Variant, args);
    QFETCH(QString, failure);
    Model m;
    CallGate gate;
    FileLessServices services;
    Control control(m.session, m.input, gate, services);
    // A copy that can be written to, because invoke takes its arguments by reference.
    VariantArray in = args.toArray();
    QString text;
    Variant result;
    try {
        result = controlObject(control)->invoke(u16(member), ordanex::cad::InvokeKind::Method, in);
    } catch (const AutomationError& e) {
        text = QString::fromUtf8(e.what());
    }
    QCOMPARE(text, failure);
    // A refused command must leave no answer in the queue, where the next prompt would pick it up.
    // A served pick leaves exactly one, since no prompt has run to take it.
    if (!failure.isEmpty())
        QCOMPARE(m.input.queuedAnswers(), std::size_t(0));
    else if (member.startsWith(u"Pick", Qt::CaseInsensitive))
        QCOMPARE(m.input.queuedAnswers(), std::size_t(1));
    else if (member == u"AddText")
        QCOMPARE(qtext::str(m.drawing().at(result.toString()).text), QStringLiteral("x"));
    else if (member == u"Drawing")
        QCOMPARE(str(result), QStringLiteral("drawing of fixture.json"));
}

// The queue is filled just before each call, so a wrong result points to the call that follows it.
// The prompt texts double as a log that is compared at the end.
void TestDrawModel::picks()
{
    Model m;
    const DispatchPtr utility = m.utility();

    // An attribute's handle picks its block, unless sub-entities are asked for.
    m.input.queue({PickAnswer::Kind::Entity, u"b2", {}, {}});
    VariantArray args{Variant(), Variant(), u"pick a text"};
    utility->invoke(u"GetEntity", ordanex::cad::InvokeKind::Method, args);
    QCOMPARE(str(args[0].toObject()->get(u"EntityName")), QStringLiteral("AcDbBlockReference"));
    // No point was given with the pick, so the middle of the picked entity's box is reported. That
    // is the block's box, (0, 100) to (6.5, 102.5), and not the attribute's, whose middle would be
    // at x = 5.75.
    COMPARE_POINT(args[1].toPoint(), 3.25, 101.25, 0.0);

    m.input.queue({PickAnswer::Kind::Entity, u"B2", {}, {}});
    // GetSubEntity has four results before the prompt text: the entity, the point, the matrix and
    // the chain of references around it.
    args = {Variant(), Variant(), Variant(), Variant(), u"pick an attribute"};
    utility->invoke(u"GetSubEntity", ordanex::cad::InvokeKind::Method, args);
    QCOMPARE(str(args[0].toObject()->get(u"EntityName")), QStringLiteral("AcDbAttribute"));
    QCOMPARE(args[2].toArray().size(), std::size_t(4));
    // The matrix comes as an array of rows with the translation in the last column. An attribute
    // is stored in drawing coordinates, so its translation is 0.
    QCOMPARE(args[2].toArray()[3].toArray()[3].toDouble(), 1.0);
    QCOMPARE(args[2].toArray()[3].toArray()[0].toDouble(), 0.0);
    QCOMPARE(str(args[3].toArray().at(0).toObject()->get(u"Handle")), QStringLiteral("B1"));

    // Picking nothing is a normal outcome: the call succeeds and the entity argument comes back
    // without an object, which a caller has to check for.
    m.input.queue({PickAnswer::Kind::Nothing, {}, {}, {}});
    args = {Variant(), Variant(), u"nothing"};
    utility->invoke(u"GetEntity", ordanex::cad::InvokeKind::Method, args);
    QVERIFY(!args[0].toObject());

    // Queued together and taken in order: the point answers the first GetPoint, the cancellation
    // the second.
    m.input.queue({PickAnswer::Kind::Point, {}, {1, 2, 3}, {}});
    m.input.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
    COMPARE_POINT(utility->call(u"GetPoint", {Variant(), u"base"}).toPoint(), 1.0, 2.0, 3.0);
    QCOMPARE(failureOf([&] { utility->call(u"GetPoint", {ordanex::cad::Point{1, 2, 3}, u"to"}); }), Failed);
    // A prompt with no answer at hand fails rather than waiting in-process.
    QCOMPARE(failureOf([&] { utility->call(u"GetPoint", {Variant(), u"unanswered"}); }), Failed);

    utility->call(u"Prompt", {u"message"});
    // Prompts are recorded when they are asked, so the cancelled one and the unanswered one are in
    // the list too, next to the plain message.
    QCOMPARE(qtext::list(m.session.prompts()),
             (QStringList{"pick a text", "pick an attribute", "nothing", "base", "to", "unanswered", "message"}));
}

// The asynchronous path, where a prompt without an answer waits instead of failing. The callback
// receives the outcome once an answer is queued.
void TestDrawModel::pendingPickIsAnsweredLater()
{
    Model m;
    // The cast is needed because invokeAsync is called on the server's own class, not through the
    // dispatch interface the other tests use.
    auto utility = std::static_pointer_cast<ServerObject>(m.utility());
    std::optional<Outcome> outcome;
    utility->invokeAsync(u"GetSubEntity", ordanex::cad::InvokeKind::Method,
                         {Variant(), Variant(), Variant(), Variant(), u"p"},
                         [&](Outcome o) { outcome = std::move(o); });
    // Nothing has been answered yet, so the callback must not have run and one prompt has to be
    // waiting.
    QVERIFY(!outcome);
    QCOMPARE(m.input.waitingPrompts(), std::size_t(1));

    // Queuing the answer completes the waiting call before queue returns; the checks that follow
    // run no event loop.
    m.input.queue({PickAnswer::Kind::Entity, u"A1", {}, {}});
    QVERIFY(outcome);
    QVERIFY(!outcome->error);
    // The arguments were passed as a temporary list, so the results come back in the outcome's own
    // array. It has all five, with the prompt text still in the last place.
    QCOMPARE(outcome->args.size(), std::size_t(5));
    QCOMPARE(str(outcome->args[0].toObject()->get(u"Handle")), QStringLiteral("A1"));
    QVERIFY(outcome->args[3].isEmpty()); // a top-level entity has no context

    // Cleared so that the check after the second call cannot be satisfied by the first outcome.
    outcome.reset();
    utility->invokeAsync(u"GetPoint", ordanex::cad::InvokeKind::Method, {}, [&](Outcome o) { outcome = std::move(o); });
    // A cancellation arrives as an error inside the outcome. There is no caller left on the stack
    // to catch an exception.
    m.input.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
    QVERIFY(outcome && outcome->error);
}

// Checks the rules that hold for members in general: names without regard to case, values that are
// refused, and objects whose drawing has been closed.
void TestDrawModel::applicationAndDocument()
{
    Model m;
    const DispatchPtr app = m.session.application();
    QCOMPARE(app->get(u"HWND"), Variant(std::int32_t(0)));
    const DispatchPtr doc = m.doc();
    // DIMSCALE is not in the fixture, so its value comes from a default. LTSCALE below is in the
    // file and is found under a lower-case name.
    QCOMPARE(doc->call(u"GetVariable", {u"DIMSCALE"}), Variant(1.0));
    QCOMPARE(doc->call(u"GetVariable", {u"ltscale"}), Variant(2.0));
    QCOMPARE(failureOf([&] { doc->call(u"GetVariable", {u"NOSUCHVAR"}); }), Failed);
    // Handles are compared as hexadecimal numbers, so a leading zero or lower-case digits lead to
    // the same entity, and the answer is in the usual form.
    QCOMPARE(str(doc->call(u"HandleToObject", {u"0a1"}).toObject()->get(u"Handle")), QStringLiteral("A1"));
    QCOMPARE(failureOf([&] { doc->call(u"HandleToObject", {u"FFFF"}); }), Failed);
    // Members are found without regard to case; a member of another kind is unknown.
    QCOMPARE(str(m.entity(QStringLiteral("A1"))->get(u"textstring")), QStringLiteral("M6"));
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("C1"))->get(u"TextString"); }), UnknownMember);
    QCOMPARE(failureOf([&] { doc->call(u"NoSuchMember"); }), UnknownMember);
    // A refused value fails the call.
    QCOMPARE(failureOf([&] {
                 doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"x", ordanex::cad::Point{}, 0.0});
             }),
             Failed);
    // A text height that is negative or not finite is refused as well, on creation and later.
    for (const double height :
         {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // A comparison such as height <= 0 is false for NaN and for infinity, so refusing these
        // values takes a test for finiteness as well as one for the sign.
        QCOMPARE(failureOf([&] {
                     doc->get(u"ModelSpace").toObject()->call(u"AddText", {u"x", ordanex::cad::Point{}, height});
                 }),
                 Failed);
        QCOMPARE(failureOf([&] { m.entity(QStringLiteral("A1"))->put(u"Height", height); }), Failed);
    }
    // A1 is left-aligned and has no separate anchor, so its alignment point cannot be set until
    // another alignment is chosen.
    QCOMPARE(failureOf([&] { m.entity(QStringLiteral("A1"))->put(u"TextAlignmentPoint", ordanex::cad::Point{}); }),
             Failed);
    // The values just outside the served range of 0 to 14, one on either side.
    for (const std::int32_t code : {-1, 15})
        QCOMPARE(failureOf([&] { m.entity(QStringLiteral("A1"))->put(u"Alignment", code); }), Failed);

    // The application object stays usable without a drawing; what fails is asking it for the
    // active document.
    m.session.close();
    QCOMPARE(failureOf([&] { app->get(u"ActiveDocument"); }), Failed);
    m.session.newDrawing();
    // Objects of a closed drawing stay dead.
    QCOMPARE(failureOf([&] { doc->get(u"Utility"); }), Failed);
    // The new drawing is reached through a fresh request to the application, and it starts with an
    // empty model space.
    QCOMPARE(m.doc()->get(u"ModelSpace").toObject()->get(u"Count"), Variant(std::int32_t(0)));
}

// The reader accepts shorter forms than the writer produces, so the output is not compared with
// the fixture. Instead the output is read and written once more and must come out identical byte
// for byte.
void TestDrawModel::jsonRoundTrip()
{
    const DrawingFile first = readDrawingJson(Fixture);
    const QByteArray written = writeDrawingJson(first.drawing, first.variables);
    const DrawingFile second = readDrawingJson(written);
    QCOMPARE(writeDrawingJson(second.drawing, second.variables), written);

    const QJsonObject root = QJsonDocument::fromJson(written).object();
    const QJsonArray entities = root.value("entities").toArray();
    // Eight entities have handles in the fixture, but B2 is written inside B1's attributes, so
    // seven stand at the top level.
    QCOMPARE(entities.size(), qsizetype(7));
    const QJsonObject aligned = entities[1].toObject();
    QCOMPARE(aligned.value("type").toString(), QStringLiteral("TEXT"));
    QCOMPARE(aligned.value("entityName").toString(), QStringLiteral("AcDbText"));
    QCOMPARE(aligned.value("alignment").toInt(), 10);
    // Written with a z of 0 although the fixture gives two numbers.
    QCOMPARE(aligned.value("alignmentPoint").toArray(), (QJsonArray{60, 5, 0}));
    const QJsonArray insertion = aligned.value("insertion").toArray();
    // The effective insertion point is written, (58.4, 4), and not the (50, 0) that the fixture
    // holds for this aligned text.
    QVERIFY(near(insertion[0].toDouble(), 58.4) && near(insertion[1].toDouble(), 4));
    const QJsonObject block = entities[2].toObject();
    QCOMPARE(block.value("entityName").toString(), QStringLiteral("AcDbBlockReference"));
    const QJsonObject attribute = block.value("attributes").toArray().at(0).toObject();
    // The fixture gives the attribute none of alignment, scaleFactor or rotation, so the writer
    // has to put in the values in force as well.
    for (const char* key : {"handle", "type", "entityName", "text", "insertion", "height", "alignment",
                            "alignmentPoint", "scaleFactor", "rotation", "tag"})
        QVERIFY2(attribute.contains(QLatin1String(key)), key);
    QCOMPARE(attribute.value("type").toString(), QStringLiteral("ATTRIB"));
}

void TestDrawModel::blockDefinitions()
{
    // Kept non-const because entities are erased from it later. The reference d looks at the same
    // drawing, so it shows those changes.
    DrawingFile file = readDrawingJson(BlockFixture);
    const Drawing& d = file.drawing;
    // Names keep their spelling and order from the file, while lookups ignore case: TAG, tag and
    // mark in the fixture find the blocks Tag and MARK.
    QCOMPARE(qtext::list(d.blockNames()), (QStringList{"Tag", "MARK"}));
    QCOMPARE(qtext::list(d.block(u"tag")->entities), (QStringList{"D1", "D2", "D3"}));
    QCOMPARE(qtext::list(d.order()), (QStringList{"F1", "F3"})); // definitions stay out of model space
    QCOMPARE(d.at(u"D2").kind, EntityKind::AttributeDefinition);

    // A reference spans the placed entities of its definition, nested ones too, but not the
    // attribute definitions.
    const Box box = d.boundingBox(d.at(u"F3"));
    // The base point (1, 1) lands on F3's insertion point (0, 0), so the text at (1, 1) begins
    // there and covers 4 by 2.
    COMPARE_POINT(box.min, 0.0, 0.0, 0.0);
    // The nested reference starts at 10 - 1 = 9 and its narrow character adds 0.6, hence 9.6. Had
    // the attribute definition at (1, 4) counted, the top would be at 5 instead of 2.
    COMPARE_POINT(box.max, 9.6, 2.0, 0.0);
    // Turned a quarter and doubled about the base point.
    COMPARE_POINT(d.blockTransform(d.at(u"F1")).apply({1, 1, 0}), 100.0, 50.0, 0.0);
    // Less the base point this is (9, 0), doubled (18, 0), and after a quarter turn (0, 18). Added
    // to the insertion point (100, 50) it gives (100, 68). A different order of these steps would
    // land elsewhere.
    COMPARE_POINT(d.blockTransform(d.at(u"F1")).apply({10, 1, 0}), 100.0, 68.0, 0.0);

    const QByteArray written = writeDrawingJson(d, file.variables);
    const DrawingFile again = readDrawingJson(written);
    QCOMPARE(writeDrawingJson(again.drawing, again.variables), written);
    QCOMPARE(qtext::str(again.drawing.at(u"D2").prompt), QStringLiteral("番号"));
    // The file gives two scale numbers; the third is taken as 1, not 0, which would flatten the
    // block.
    COMPARE_POINT(again.drawing.at(u"F1").scale, 2.0, 2.0, 1.0);

    // Erasing inside a definition changes every reference; erasing a reference keeps the definition.
    file.drawing.erase(u"D3");
    // The erased entity's handle is gone from the definition's list as well, so the list never
    // leads to a missing entity.
    QCOMPARE(qtext::list(d.block(u"TAG")->entities), (QStringList{"D1", "D2"}));
    file.drawing.erase(u"F1");
    // The attribute F2 belonged to the erased reference and went with it, while the definition's
    // own text D1 remains.
    QVERIFY(!d.find(u"F2"));
    QVERIFY(d.find(u"D1"));
}

// A path joins handles with slashes from the outermost reference inwards. The expected point is
// the middle of the picked entity's box after all the references on the path have been applied.
void TestDrawModel::nestedPicks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("entity");      // empty: the pick fails
    QTest::addColumn<QStringList>("context"); // innermost first
    QTest::addColumn<QVector<double>>("point");
    QTest::addColumn<QVector<double>>("origin"); // where the entity's (0, 0) lands
    // The text covers (0, 0) to (4, 2) from the base point. Doubled and turned it fills x from 96
    // to 100 and y from 50 to 58, with its middle at (98, 54). The block's origin is (-1, -1) from
    // the base point and lands at (102, 48).
    QTest::newRow("text of the outer block")
        << "F1/D1"
        << "D1" << QStringList{"F1"} << QVector<double>{98, 54} << QVector<double>{102, 48};
    // Both references are applied, the inner one first. The origin of MARK sits at (10, 1) in Tag,
    // which F1 takes to (100, 68). The context lists D3 before F1, the reverse of the path.
    QTest::newRow("text two blocks deep")
        << "f1/d3/e1"
        << "E1" << QStringList{"D3", "F1"} << QVector<double>{99, 68.6} << QVector<double>{100, 68};
    // The picked reference does not count towards its own matrix or context. The matrix is that of
    // F1 alone, as for the text beside it, although the point is the same as for E1.
    QTest::newRow("the inner reference itself")
        << "F1/D3"
        << "D3" << QStringList{"F1"} << QVector<double>{99, 68.6} << QVector<double>{102, 48};
    // An attribute is stored in drawing coordinates, so the matrix moves nothing even though F1 is
    // turned and scaled. F1 still appears as its context, and the next row shows that both ways of
    // naming it agree.
    QTest::newRow("attribute by its own handle")
        << "F2"
        << "F2" << QStringList{"F1"} << QVector<double>{101.2, 58} << QVector<double>{0, 0};
    QTest::newRow("attribute through its reference")
        << "F1/F2"
        << "F2" << QStringList{"F1"} << QVector<double>{101.2, 58} << QVector<double>{0, 0};
    QTest::newRow("top-level reference") << "F3"
                                         << "F3" << QStringList{} << QVector<double>{4.8, 1} << QVector<double>{0, 0};
    // Each path breaks at a different link: D1 has no reference around it, F3/E1 leaves out D3, D1
    // is a text and contains nothing, and F3 does not belong to F1's definition.
    for (const char* path : {"D1", "F3/E1", "F1/D1/E1", "F1/F3"})
        QTest::addRow("refused: %s", path) << path << "" << QStringList{} << QVector<double>{} << QVector<double>{};
}

// GetSubEntity returns the nested entity with its matrix and the references it was picked in;
// GetEntity takes the top-level reference.
void TestDrawModel::nestedPicks()
{
    QFETCH(QString, path);
    QFETCH(QString, entity);
    QFETCH(QStringList, context);
    QFETCH(QVector<double>, point);
    QFETCH(QVector<double>, origin);
    // Set up by hand because Model opens the other fixture.
    ScriptedInput input;
    Session session{input};
    session.open(readDrawingJson(BlockFixture), u"blocks.json");
    const DispatchPtr doc = session.application()->get(u"ActiveDocument").toObject();
    const DispatchPtr utility = doc->get(u"Utility").toObject();

    input.queue({PickAnswer::Kind::Entity, qtext::u16(path), {}, {}});
    VariantArray args{Variant(), Variant(), Variant(), Variant(), u"pick"};
    // A FailureKind made without a value means that the call went through, which is what the check
    // after the refused rows looks for.
    const FailureKind failure =
        failureOf([&] { utility->invoke(u"GetSubEntity", ordanex::cad::InvokeKind::Method, args); });
    if (entity.isEmpty()) {
        QCOMPARE(failure, Failed);
        return;
    }
    QCOMPARE(failure, FailureKind());
    QCOMPARE(str(args[0].toObject()->get(u"Handle")), entity);
    QStringList got;
    if (!args[3].isEmpty()) // a top-level entity has no context
        for (const Variant& reference : args[3].toArray())
            got << str(reference.toObject()->get(u"Handle"));
    QCOMPARE(got, context);
    COMPARE_POINT(args[1].toPoint(), point[0], point[1], 0.0);
    const VariantArray rows = args[2].toArray();
    QCOMPARE(rows.size(), std::size_t(4));
    // The last column of the first two rows says where the entity's origin lands in the drawing.
    QCOMPARE(rows[0].toArray()[3].toDouble(), origin[0]);
    QCOMPARE(rows[1].toArray()[3].toDouble(), origin[1]);
    QCOMPARE(rows[3].toArray(), (VariantArray{0.0, 0.0, 0.0, 1.0}));

    // The first answer was used up by GetSubEntity, so the same path is queued again for the
    // second call.
    input.queue({PickAnswer::Kind::Entity, qtext::u16(path), {}, {}});
    args = {Variant(), Variant(), u"pick"};
    utility->invoke(u"GetEntity", ordanex::cad::InvokeKind::Method, args);
    // GetEntity looks at the outermost handle of the same path: the paths that start at F1 or F2
    // lead to F1, the remaining one to F3 itself.
    QCOMPARE(str(args[0].toObject()->get(u"Handle")),
             path.startsWith(u"F3") ? QStringLiteral("F3") : QStringLiteral("F1"));
}

// The second column is a piece that the error text must contain, either the offending value or its
// place in the file, so that whoever wrote the drawing can find it.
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
    QTest::newRow("text without height") << QByteArray(
        R"({"entities": [{"type": "TEXT", "text": "a", "insertion": [0,0]}]})")
                                         << "height";
    // The codes end at 14; the same limit is applied when an alignment is set through the object.
    QTest::newRow("alignment not served") << QByteArray(
        R"({"entities": [{"type": "TEXT", "text": "a", "insertion": [0,0], "height": 1, "alignment": 15}]})")
                                          << "alignment";
    // A fitted text runs between two points.
    QTest::newRow("fitted without its second point") << QByteArray(
        R"({"entities": [{"type": "TEXT", "text": "a", "insertion": [0,0], "height": 1, "alignment": 5}]})")
                                                     << "alignmentPoint";
    QTest::newRow("handle not hex") << QByteArray(
        R"({"entities": [{"handle": "XYZ", "type": "LINE", "start": [0,0], "end": [1,1]}]})")
                                    << "XYZ";
    // The two are spelled differently but are the same hexadecimal number, so the second is a
    // duplicate.
    QTest::newRow("handle twice") << QByteArray(
        R"({"entities": [{"handle": "1F", "type": "LINE", "start": [0,0], "end": [1,1]},
                                       {"handle": "1f", "type": "CIRCLE", "center": [0,0], "radius": 1}]})")
                                  << "1F";
    QTest::newRow("attribute definition outside a block")
        << QByteArray(R"({"entities": [{"type": "ATTDEF", "tag": "A", "text": "", "insertion": [0,0], "height": 1}]})")
        << "ATTDEF";
    // A contains B, and B contains A under a lower-case name. The error names the reference that
    // closes the circle. Without this check, working out a box or a matrix would never end.
    QTest::newRow("block inside itself, two deep")
        << QByteArray(R"({"blocks": [{"name": "A", "entities": [{"type": "INSERT", "name": "B", "insertion": [0,0]}]},
                                     {"name": "B", "entities": [{"type": "INSERT", "name": "a", "insertion": [0,0]}]}]})")
        << "blocks[1].entities[0]";
    QTest::newRow("block reference without a name")
        << QByteArray(R"({"entities": [{"type": "INSERT", "insertion": [0,0]}]})") << "entities[0]";
    QTest::newRow("block defined twice") << QByteArray(R"({"blocks": [{"name": "A"}, {"name": "a"}]})") << "blocks[1]";
    QTest::newRow("point of one number") << QByteArray(
        R"({"entities": [{"type": "CIRCLE", "center": [0], "radius": 1}]})")
                                         << "center";
    // Three bulges for two vertices: the third has no segment to belong to.
    QTest::newRow("more bulges than vertices")
        << QByteArray(R"({"entities": [{"type": "LWPOLYLINE", "vertices": [[0,0], [1,0]], "bulges": [0, 1, 0]}]})")
        << "bulges";
    QTest::newRow("colour beyond the index")
        << QByteArray(R"({"entities": [{"type": "LINE", "start": [0,0], "end": [1,1], "color": 300}]})") << "color";
    // A signed 16-bit number ends at 32767. The value is refused rather than wrapped round to a
    // negative one.
    QTest::newRow("whole number beyond 16 bits")
        << QByteArray(R"({"variables": {"INSUNITS": {"int16": 40000}}})") << "INSUNITS";
    // Within the raw string the backslash and n reach the JSON parser as written, which turns them
    // into a real line break in the name.
    QTest::newRow("variable with a line break in its name")
        << QByteArray(R"({"variables": {"DIMSCALE\n": 50}})") << "改行";
    QTest::newRow("layer without a name") << QByteArray(R"({"layers": [{"color": 1}]})") << "layers[0]";
}

void TestDrawModel::badDrawings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    try {
        readDrawingJson(json);
        // Reached when the bad drawing was accepted. QFAIL records the failure and returns from
        // the test, so the handler below is not involved.
        QFAIL("the drawing was read");
    } catch (const AutomationError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
    }
}

// Covers both calls and property writes, so the kind of call is a column too, stored as an int and
// cast back when used. The second argument stays empty for a property, which takes one value.
void TestDrawModel::refusesNonFiniteValues_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("kind");
    QTest::addColumn<Variant>("first");
    QTest::addColumn<Variant>("second");
    QTest::addColumn<QString>("message");
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const auto method = int(ordanex::cad::InvokeKind::Method);
    const auto put = int(ordanex::cad::InvokeKind::PropertyPut);
    QTest::newRow("move to infinity") << "Move" << method << Variant(ordanex::cad::Point{})
                                      << Variant(ordanex::cad::Point{inf, 0, 0})
                                      << "移動先 の座標が有限の数ではありません";
    // Each of the two points is checked under its own name, so the message tells which one was
    // bad: here the base point, in the row above the destination.
    QTest::newRow("move from nan") << "Move" << method << Variant(ordanex::cad::Point{0, nan, 0})
                                   << Variant(ordanex::cad::Point{}) << "基点 の座標が有限の数ではありません";
    QTest::newRow("insertion point") << "InsertionPoint" << put << Variant(ordanex::cad::Point{nan, 0, 0}) << Variant()
                                     << "挿入点 の座標が有限の数ではありません";
    QTest::newRow("alignment point") << "TextAlignmentPoint" << put << Variant(ordanex::cad::Point{0, 0, -inf})
                                     << Variant() << "文字位置合わせ点 の座標が有限の数ではありません";
    QTest::newRow("height") << "Height" << put << Variant(nan) << Variant() << "文字高さ が有限の数ではありません";
    QTest::newRow("rotation") << "Rotation" << put << Variant(inf) << Variant() << "回転角度 が有限の数ではありません";
    // Finite but negative: for the width factor being a number is not enough, it must also be
    // positive.
    QTest::newRow("width factor") << "ScaleFactor" << put << Variant(-1.0) << Variant()
                                  << "幅係数 は正の数でなければなりません";
}

// Refused values leave the text as it was, and the reason arrives as readable text.
void TestDrawModel::refusesNonFiniteValues()
{
    QFETCH(QString, member);
    QFETCH(int, kind);
    QFETCH(Variant, first);
    QFETCH(Variant, second);
    QFETCH(QString, message);
    Model m;
    // A written copy of the drawing and its variables serves as the measure for later. A value
    // that was half applied before the refusal would show up in it.
    const QByteArray before = writeDrawingJson(m.drawing(), m.session.document()->variables, QJsonDocument::Compact);
    VariantArray args{first};
    if (!second.isEmpty())
        args.push_back(second);
    try {
        // A2 is used because it has an alignment. On a left-aligned text the alignment point would
        // be refused for that reason, before its coordinates mattered.
        m.entity(QStringLiteral("A2"))->invoke(member.toStdU16String(), ordanex::cad::InvokeKind(kind), args);
        QFAIL("accepted");
    } catch (const AutomationError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    QCOMPARE(writeDrawingJson(m.drawing(), m.session.document()->variables, QJsonDocument::Compact), before);
}

// The same rule for a text that does not exist yet. The comparison at the end shows that no
// half-made text was left in the drawing.
void TestDrawModel::addTextRefusesNonFinitePoints()
{
    Model m;
    const QByteArray before = writeDrawingJson(m.drawing(), m.session.document()->variables, QJsonDocument::Compact);
    const DispatchPtr space = m.doc()->get(u"ModelSpace").toObject();
    for (const ordanex::cad::Point& p : {ordanex::cad::Point{std::nan(""), 0, 0}, ordanex::cad::Point{0, HUGE_VAL, 0}})
        QCOMPARE(failureOf([&] { space->call(u"AddText", {u"x", p, 1.0}); }), Failed);
    QCOMPARE(writeDrawingJson(m.drawing(), m.session.document()->variables, QJsonDocument::Compact), before);
}

// For each kind of entity the table names members it has and members that belong to other kinds.
// What counts is the pair of name and kind of call: Rotation of a block can be read but not
// written.
void TestDrawModel::membersByEntityKind_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("known");
    const int get = int(ordanex::cad::InvokeKind::PropertyGet);
    const int put = int(ordanex::cad::InvokeKind::PropertyPut);
    const int method = int(ordanex::cad::InvokeKind::Method);
    // handle: A1 text, B1 block reference, B2 attribute, C1 line, C2 polyline, C3 multi-line
    // text, C4 circle.
    const struct {
        const char* handle;
        const char* member;
        int kind;
        bool known;
    } rows[] = {
        {"C2", "Handle", get, true},
        {"C2", "Handle", method, true}, // a get may be called as a method without arguments
        {"C2", "Handle", put, false},
        {"C2", "Update", get, false},
        {"A1", "TextString", get, true},
        {"B2", "TextString", get, true},
        {"C3", "TextString", put, true},
        {"B1", "TextString", get, false},
        {"C3", "ScaleFactor", get, false},
        {"B2", "Alignment", put, true},
        {"C3", "InsertionPoint", get, true},
        {"C1", "InsertionPoint", get, false},
        {"B1", "Rotation", get, true},
        {"B1", "Rotation", put, false},
        {"B2", "TagString", get, true},
        {"A1", "TagString", get, false},
        {"B2", "PromptString", get, false},
        {"C1", "StartPoint", get, true},
        {"C2", "StartPoint", get, false},
        {"C4", "Radius", get, true},
        {"C4", "Center", put, false},
        {"B1", "Name", get, true},
        {"A1", "Name", get, false},
        {"B1", "GetAttributes", method, true},
        {"B2", "GetAttributes", method, false},
    };
    // The kind of call is part of the row name because the same handle and member occur more than
    // once, as with C2 and Handle.
    for (const auto& r : rows)
        QTest::addRow("%s %s %d", r.handle, r.member, r.kind) << r.handle << r.member << r.kind << r.known;
}

// Each entity kind has the members that make sense for it and no others.
void TestDrawModel::membersByEntityKind()
{
    QFETCH(QString, handle);
    QFETCH(QString, member);
    QFETCH(int, kind);
    QFETCH(bool, known);
    Model m;
    const DispatchPtr entity = m.entity(handle);
    VariantArray args;
    // A write needs a value. Zero is accepted by the numeric member that can be written here, and
    // the read-only ones must report an unknown member whatever the value is.
    if (kind == int(ordanex::cad::InvokeKind::PropertyPut))
        args.push_back(member == u"TextString" ? Variant(u"x") : Variant(std::int32_t(0)));
    const FailureKind failure =
        failureOf([&] { entity->invoke(member.toStdU16String(), ordanex::cad::InvokeKind(kind), args); });
    if (known)
        QCOMPARE(failure, FailureKind());
    else
        QCOMPARE(failure, UnknownMember);
}

// A host may ask for a name before it calls: any letter case, any kind of call; an object that
// is gone says yes, so that its call fails as gone rather than as unknown.
void TestDrawModel::memberNamesForHosts()
{
    Model m;
    // hasMember is called on the server's class and not through the dispatch interface, hence the
    // cast.
    const auto has = [](const DispatchPtr& object, std::u16string_view name) {
        return std::static_pointer_cast<ServerObject>(object)->hasMember(name);
    };
    QVERIFY(has(m.session.application(), u"activedocument"));
    // ModelSpace belongs to the document. The application must not claim it, or a host would send
    // the call to the wrong object.
    QVERIFY(!has(m.session.application(), u"ModelSpace"));
    QVERIFY(has(m.doc(), u"GetVariable"));
    QVERIFY(has(m.utility(), u"GETSUBENTITY"));
    QVERIFY(has(m.entity(QStringLiteral("A1")), u"Alignment"));
    QVERIFY(!has(m.entity(QStringLiteral("C1")), u"Alignment"));
    QVERIFY(has(m.entity(QStringLiteral("C1")), u"Handle"));
    // Held on to across the erase, because a new request for C1 would fail before its members
    // could be asked about.
    const DispatchPtr line = m.entity(QStringLiteral("C1"));
    line->call(u"Erase");
    // While the line existed the answer was no. Now it is yes, and the call below fails as refused
    // and not as an unknown member.
    QVERIFY(has(line, u"Alignment"));
    QCOMPARE(failureOf([&] { line->get(u"Alignment"); }), Failed);
}

// Runs without a window system, as nothing here needs one. The generated moc file is included
// afterwards because the test class, with its Q_OBJECT, is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDrawModel)
#include "tst_drawmodel.moc"

/*
 * Runs the typed CAD wrappers against scripted fake objects, with no CAD application behind them.
 * Each test builds its own FakeCad, sets the answers a fake object is to give, wraps that object
 * in a CadUtility, CadEntity or similar, and calls it. Results are then compared in two
 * directions: what the wrapper hands back, and what the fake recorded as received, either as
 * journal text or as the recorded arguments. Answers must be set before the wrapper call that uses
 * them.
 */
#include "FakeDispatch.h"

#include "cad/AutomationError.h"
#include "cad/CadInterface.h"

#include <QtTest>

using namespace ordanex::cad;
using namespace Qt::StringLiterals;

// Makes Variant usable as a test data column and in QFETCH. The macro has to stand at global
// scope, so the type is written with its full namespace.
Q_DECLARE_METATYPE(ordanex::cad::Variant)

class TestCadInterface : public QObject {
    Q_OBJECT

private slots:
    void picksReturnTheWrittenBackEntityAndPoint()
    {
        fake::FakeCad f;
        auto text = f.entity(QStringLiteral("t1"));
        // The two answers serve two calls in turn. The first writes the entity to argument 0 and
        // the point to argument 1; the second writes only a point, so its pick must come back
        // without an entity.
        f.util->answers(u"GetSubEntity", fake::out(0, text).write(1, Point{1, 2, 0}).write(2, VariantArray{}),
                        fake::out(1, Point{5, 5, 0}));
        f.util->answer(u"GetEntity", fake::out(0, text).write(1, Point{3, 4, 0}));
        const CadUtility util(f.util);

        const EntityPick sub = util.GetSubEntity(u"属性、または TEXT を選択 \"M6\" < 終了 > : ");
        QCOMPARE(sub.entity.object(), DispatchPtr(text));
        QCOMPARE(sub.point, (Point{1, 2, 0}));
        QVERIFY2(!util.GetSubEntity(u"p").entity, "nothing picked gives no entity");

        const EntityPick pick = util.GetEntity(u"q");
        QCOMPARE(pick.entity.object(), DispatchPtr(text));
        QCOMPARE(pick.point, (Point{3, 4, 0}));

        // Out parameters go out empty, in the places the object model gives them.
        QCOMPARE(
            f.journal(),
            (QStringList{
                u"util.GetSubEntity(empty, empty, empty, empty, \"属性、または TEXT を選択 \"M6\" < 終了 > : \")"_s,
                u"util.GetSubEntity(empty, empty, empty, empty, \"p\")"_s,
                u"util.GetEntity(empty, empty, \"q\")"_s,
            }));
    }

    void getPointWithAndWithoutBase()
    {
        fake::FakeCad f;
        // The first answer becomes the base, the second is the result of the call that passes this
        // base.
        f.util->answers(u"GetPoint", Point{0, 0, 0}, Point{100, 20, 0});
        const CadUtility util(f.util);
        const Point base = util.GetPoint(u"コピー基点を指示: ");
        QCOMPARE(util.GetPoint(base, u"コピー先を指示: "), (Point{100, 20, 0}));
        QCOMPARE(f.journal(),
                 (QStringList{u"util.GetPoint(empty, \"コピー基点を指示: \")"_s,
                              u"util.GetPoint((0, 0, 0), \"コピー先を指示: \")"_s}));
        // The journal is only text, so the recorded argument is checked too: the base must travel
        // as a point value.
        QCOMPARE(f.calls().at(1).args.at(0).type(), Variant::Type::Point);
    }

    void selectsWithTheEntityFilterArrays()
    {
        fake::FakeCad f;
        f.ss->answer(u"Count", std::int32_t(2));
        const CadSelectionSet ss(f.ss);
        ss.SelectOnScreen(EntityFilter(u"*POLYLINE"));
        QCOMPARE(ss.Count(), 2);
        QCOMPARE(f.journal().first(), u"ss.SelectOnScreen(int16[0], [\"*POLYLINE\"])"_s);
        // The journal text is backed by the types: the code array must hold 16-bit integers and
        // the value array variants, matched by position, here 0 with "*POLYLINE".
        const VariantArray& args = f.calls().front().args;
        QCOMPARE(args.at(0).toInt16Array(), (Int16Array{0}));
        QCOMPARE(args.at(1).toArray(), (VariantArray{u"*POLYLINE"}));
    }

    void boundingBoxGivesBothCorners()
    {
        fake::FakeCad f;
        auto t = f.entity(QStringLiteral("t"));
        // Argument 0 carries the lower corner and argument 1 the upper one; swapping them in the
        // wrapper would exchange min and max.
        t->answer(u"GetBoundingBox", fake::out(0, Point{1, 2, 0}).write(1, Point{91, 12, 0}));
        const auto box = CadEntity(t).GetBoundingBox();
        QCOMPARE(box.min, (Point{1, 2, 0}));
        QCOMPARE(box.max, (Point{91, 12, 0}));
        QCOMPARE(f.journal(), QStringList{u"t.GetBoundingBox(empty, empty)"_s});
    }

    // The value types matter to the CAD application: codes are integers, factors doubles.
    void writesPropertiesWithTheirTypes()
    {
        fake::FakeCad f;
        // AddText has to answer with an entity, because the property writes below go to the object
        // it returns.
        f.ms->answer(u"AddText", f.entity(QStringLiteral("t")));
        const CadEntity t = CadModelSpace(f.ms).AddText(u"ABC", Point{0, 6, 0}, 12.0);
        // An integer shows in the journal without a decimal point, so "9" here against "12.0" for
        // the text height tells the two types apart.
        t.Alignment(9);
        t.TextAlignmentPoint(Point{0, 6, 0});
        t.Rotation(1.5707963267948966);
        t.ScaleFactor(0.8);
        t.TextString(u"M6");
        t.Move(Point{0, 0, 0}, Point{100, 20, 0});
        QCOMPARE(f.journal(),
                 (QStringList{
                     u"ms.AddText(\"ABC\", (0, 6, 0), 12.0)"_s,
                     u"t.Alignment = 9"_s,
                     u"t.TextAlignmentPoint = (0, 6, 0)"_s,
                     u"t.Rotation = 1.5707963267948966"_s,
                     u"t.ScaleFactor = 0.8"_s,
                     u"t.TextString = \"M6\""_s,
                     u"t.Move((0, 0, 0), (100, 20, 0))"_s,
                 }));
    }

    void readsTheWindowHandleAsAnInteger_data()
    {
        QTest::addColumn<Variant>("answer");
        QTest::addColumn<qulonglong>("window");
        QTest::newRow("int32") << Variant(std::int32_t(0x1a00007)) << qulonglong(0x1a00007);
        // The 32 bits are widened without their sign: -2 becomes 0xfffffffe, not a 64-bit value
        // with the upper half set.
        QTest::newRow("upper bit set") << Variant(std::int32_t(-2)) << qulonglong(0xfffffffe);
        QTest::newRow("whole double") << Variant(4242.0) << qulonglong(4242);
        // 8589934592 is 2 to the power 33, so a detour through a 32-bit integer would lose it.
        QTest::newRow("wide double") << Variant(8589934592.0) << qulonglong(8589934592);
    }
    void readsTheWindowHandleAsAnInteger()
    {
        QFETCH(Variant, answer);
        QFETCH(qulonglong, window);
        fake::FakeCad f;
        // An answer already held for HWND is dropped first, so that only the value of this row can
        // be returned.
        f.app->forget(u"HWND").answer(u"HWND", answer);
        QCOMPARE(qulonglong(CadApplication(f.app).HWND()), window);
    }

    void countsOpenUndoGroupsAcrossCopies()
    {
        fake::FakeCad f;
        const CadDocument doc(f.doc);
        // The copy shares the count with the original: a group opened through one can be closed
        // through the other.
        const CadDocument copy = doc;
        doc.StartUndoMark();
        QCOMPARE(copy.openUndoGroups(), 1);
        copy.EndUndoMark();
        QCOMPARE(doc.openUndoGroups(), 0);
        doc.EndUndoMark(); // an unmatched end does not go below zero
        QCOMPARE(doc.openUndoGroups(), 0);

        // A start that fails opens no group, so the count must stay at 0 and no end is owed for
        // it.
        f.doc->answer(u"StartUndoMark", fake::fail());
        QVERIFY_THROWS_EXCEPTION(AutomationError, doc.StartUndoMark());
        QCOMPARE(doc.openUndoGroups(), 0);
    }

    // An object the tool relies on that does not come back fails at once, not at a later call.
    void missingObjectsFail()
    {
        fake::FakeCad f;
        // Three ways to lack an object follow: a property without an answer, an item nobody
        // scripted, and a wrapper built around nothing.
        f.app->forget(u"ActiveDocument");
        QVERIFY_THROWS_EXCEPTION(AutomationError, CadApplication(f.app).ActiveDocument());
        QVERIFY_THROWS_EXCEPTION(AutomationError, CadSelectionSet(f.ss).Item(0));
        QVERIFY_THROWS_EXCEPTION(AutomationError, CadEntity().EntityName());
    }

    void failuresCarryTheirText()
    {
        fake::FakeCad f;
        f.util->answer(u"GetPoint", fake::fail("ユーザーによるキャンセル"));
        try {
            CadUtility(f.util).GetPoint(u"p");
            // Without this line the test would pass when no exception is thrown at all.
            QFAIL("GetPoint should fail");
        } catch (const AutomationError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), u"ユーザーによるキャンセル"_s);
        }
    }
};

QTEST_GUILESS_MAIN(TestCadInterface)
#include "tst_cadinterface.moc"

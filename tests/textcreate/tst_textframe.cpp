// The text frame: its arithmetic on plain numbers, and the calls it makes on a scripted CAD
// application.
#include "FakeDispatch.h"

#include "textcreate/TextFrame.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace ordanex::cad;
using namespace ordanex::textcreate;
using namespace Qt::StringLiterals;

using Boxes = QList<CadEntity::Box>;
// The data tables carry these types through Qt's metatype system. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(CadEntity::Box)
Q_DECLARE_METATYPE(Point)

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Stands in a column of doubles for "no factor returned"; being negative, it cannot be mistaken
// for one of the expected factors.
constexpr double NoFactor = -1;

// The corners are taken as given and not sorted. A horizontal or vertical line is a box with no
// extent in one direction, and `z` goes to both corners.
CadEntity::Box box(double x0, double y0, double x1, double y1, double z = 0)
{
    return {{x0, y0, z}, {x1, y1, z}};
}

// The journal without the reads of the document's objects, which say nothing about the order.
QStringList calls(fake::FakeCad& cad)
{
    return fake::without(cad.journal(), {u"doc.Utility"_s, u"doc.ModelSpace"_s});
}

// A selection of entities with these boxes, and the text that AddText answers with its box.
struct FrameCad {
    fake::FakeCad cad;
    fake::FakeObjectPtr text = cad.object(u"text"_s);

    // Item answers e0, e1, … in the order of the calls, not by the index passed, so the scripted
    // selection is meant to be walked once from the start. With no boxes Count answers 0 and Item
    // has nothing programmed.
    FrameCad(std::initializer_list<CadEntity::Box> boxes, CadEntity::Box textBox)
    {
        cad.ss->answer(u"Count", std::int32_t(boxes.size()));
        int i = 0;
        for (const auto& b : boxes) {
            auto e = cad.object(u"e%1"_s.arg(i++));
            // GetBoundingBox returns its corners through its two arguments, the lower one in the
            // first and the upper one in the second.
            e->answer(u"GetBoundingBox", fake::out(0, b.min).write(1, b.max));
            cad.ss->answer(u"Item", e);
        }
        cad.ms->answer(u"AddText", text);
        // The text's box is fixed beforehand: it does not follow the height, rotation or width
        // factor put into the text, so a test sets the measured length directly.
        text->answer(u"GetBoundingBox", fake::out(0, textBox.min).write(1, textBox.max));
    }

    // The filter, the prompt and the text are the same in every test; the boxes and the undo group
    // are what vary.
    bool create(bool undoGroup)
    {
        return CreateFrameText(CadDocument(cad.doc), CadSelectionSet(cad.ss), EntityFilter(u"*LINE"), u"作成文字=AB",
                               u"AB", undoGroup);
    }
};

} // namespace

class TestTextFrame : public QObject {
    Q_OBJECT

private slots:
    void placesTheTextInTheUnionOfTheBoxes_data()
    {
        // A frame wider than high takes its text at the middle of the left edge, with the frame's
        // height as text height. Any other frame in this table takes it at the middle of the lower
        // edge, turned upright, with the frame's width as text height.
        QTest::addColumn<Boxes>("boxes");
        QTest::addColumn<Point>("point");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("height");
        QTest::newRow("wide frame") << Boxes{box(0, 0, 100, 10)} << Point{0, 5, 0} << 0.0 << 10.0;
        QTest::newRow("tall frame") << Boxes{box(10, 20, 14, 80)} << Point{12, 20, 0} << VerticalRotation << 4.0;
        QTest::newRow("square is vertical") << Boxes{box(0, 0, 5, 5)} << Point{2.5, 0, 0} << VerticalRotation << 5.0;
        // Neither box spans the frame: x runs from 0 to 100 and y from 0 to 10 only once both are
        // joined, and the first box does not hold the lower left corner.
        QTest::newRow("union of two boxes, in any order")
            << Boxes{box(50, 2, 100, 10), box(0, 0, 60, 4)} << Point{0, 5, 0} << 0.0 << 10.0;
        // Each line is flat in one direction, so no single one gives a usable text height; joined
        // they make a frame of 100 by 10.
        QTest::newRow("four lines of a rectangle")
            << Boxes{box(0, 0, 100, 0), box(100, 0, 100, 10), box(0, 10, 100, 10), box(0, 0, 0, 10)} << Point{0, 5, 0}
            << 0.0 << 10.0;
        QTest::newRow("corners given the other way round")
            << Boxes{box(100, 10, 100, 10), box(0, 0, 0, 0)} << Point{0, 5, 0} << 0.0 << 10.0;
        // The sum 1.00001 + 2.00002 = 3.00003 is rounded to 3.0000 and halved to 1.5; unrounded it
        // would give 1.500015. The height is not rounded and stays 1.00001.
        QTest::newRow("midpoint rounded to 0.0001 before halving")
            << Boxes{box(0, 1.00001, 10, 2.00002)} << Point{0, 1.5, 0} << 0.0 << 1.00001;
        QTest::newRow("z of the frame is dropped") << Boxes{box(0, 0, 100, 10, 7)} << Point{0, 5, 0} << 0.0 << 10.0;
        // Far beyond what a 64-bit integer holds once multiplied by 10000.
        QTest::newRow("far-off drawing") << Boxes{box(1e15, 1e15, 1e15 + 1000, 1e15 + 10)} << Point{1e15, 1e15 + 5, 0}
                                         << 0.0 << 10.0;
        QTest::newRow("a single horizontal line gives height 0")
            << Boxes{box(0, 3, 100, 3)} << Point{0, 3, 0} << 0.0 << 0.0;
    }
    void placesTheTextInTheUnionOfTheBoxes()
    {
        QFETCH(Boxes, boxes);
        QFETCH(Point, point);
        QFETCH(double, rotation);
        QFETCH(double, height);
        const FramePlacement p = placeInFrame(frameOfBoxes(boxes));
        // QCOMPARE allows doubles a tiny relative difference, which vanishes at zero, so an
        // expected 0 has to be met exactly.
        QCOMPARE(p.alignmentPoint.x, point.x);
        QCOMPARE(p.alignmentPoint.y, point.y);
        QCOMPARE(p.alignmentPoint.z, 0.0);
        QCOMPARE(p.rotation, rotation);
        QCOMPARE(p.height, height);
    }

    void aFrameThatDoesNotCompareIsHorizontal()
    {
        // The width is NaN, so every ordering comparison with it is false. A square is upright but
        // this frame is horizontal, so upright is the case that needs a comparison to hold.
        const FramePlacement p = placeInFrame(TextFrame{{0, 0, 0}, {NaN, 10, 0}});
        QVERIFY(p.horizontal);
        QCOMPARE(p.rotation, 0.0);
    }

    void fitsTheWidthInTruncatedHundredths_data()
    {
        // The factor is space / length cut to two decimals and not less than 0.5; a text that
        // already fits gets none.
        QTest::addColumn<double>("space");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("factor"); // NoFactor: left as created
        QTest::newRow("fits") << 100.0 << 90.0 << NoFactor;
        QTest::newRow("exactly fits") << 100.0 << 100.0 << NoFactor;
        QTest::newRow("125 long") << 100.0 << 125.0 << 0.8;
        QTest::newRow("130 long: 0.769 truncated") << 100.0 << 130.0 << 0.76;
        // 100 / 250 = 0.4 lies below the floor, so the text is squeezed to 0.5 and still sticks
        // out of the frame.
        QTest::newRow("250 long: raised to the floor") << 100.0 << 250.0 << 0.5;
        QTest::newRow("60 / 68.5 truncated, not rounded") << 60.0 << 68.5 << 0.87;
        // 57 / 100 * 100 comes out just under 57 in binary floating point, so truncation gives 56
        // hundredths. A tolerance added to the truncation would change this result.
        QTest::newRow("just below 0.57") << 57.0 << 100.0 << 0.56;
        QTest::newRow("exactly the floor") << 50.0 << 100.0 << 0.5;
        // NaN must not pass as fitting: with either value NaN the result is the floor, not an
        // empty optional.
        QTest::newRow("length NaN") << 100.0 << NaN << 0.5;
        QTest::newRow("space NaN") << NaN << 10.0 << 0.5;
        QTest::newRow("zero space") << 0.0 << 10.0 << 0.5;
    }
    void fitsTheWidthInTruncatedHundredths()
    {
        QFETCH(double, space);
        QFETCH(double, length);
        QFETCH(double, factor);
        const auto f = fitWidthFactor(space, length);
        if (factor == NoFactor) {
            QVERIFY(!f);
        } else {
            QVERIFY(f);
            QCOMPARE(*f, factor);
        }
    }

    void createsAFittedTextAndErasesThePickedEntities_data()
    {
        // The joined frame is 100 wide, so a length of 90 needs no factor, and 130 gives 100 / 130
        // = 0.769, cut to 0.76.
        QTest::addColumn<bool>("undoGroup");
        QTest::addColumn<double>("textLength");
        QTest::newRow("fits, no undo group") << false << 90.0;
        QTest::newRow("too long, in an undo group") << true << 130.0;
    }
    void createsAFittedTextAndErasesThePickedEntities()
    {
        QFETCH(bool, undoGroup);
        QFETCH(double, textLength);
        FrameCad f({box(0, 0, 60, 10), box(40, 0, 100, 8)}, box(0, 0, textLength, 10));
        QVERIFY(f.create(undoGroup));
        // The whole selection is read before anything in the drawing changes, so the undo group
        // opens just ahead of the first change.
        QStringList expected{u"util.Prompt(\"作成文字=AB\")"_s,
                             u"ss.SelectOnScreen(int16[0], [\"*LINE\"])"_s,
                             u"ss.Count"_s,
                             u"ss.Item(0)"_s,
                             u"e0.GetBoundingBox(empty, empty)"_s,
                             u"ss.Item(1)"_s,
                             u"e1.GetBoundingBox(empty, empty)"_s};
        if (undoGroup)
            expected << u"doc.StartUndoMark()"_s;
        // The rotation is put before the text is measured, so the box shows the text in its final
        // direction.
        expected << u"ms.AddText(\"AB\", (0, 5, 0), 10.0)"_s << u"text.Alignment = 9"_s
                 << u"text.TextAlignmentPoint = (0, 5, 0)"_s << u"text.Rotation = 0.0"_s
                 << u"text.GetBoundingBox(empty, empty)"_s;
        if (textLength > 100)
            expected << u"text.ScaleFactor = 0.76"_s;
        // The picked entities are erased after the new text is complete; a refusal on the way
        // therefore leaves them in the drawing.
        expected << u"text.Update()"_s << u"ss.Erase()"_s;
        if (undoGroup)
            expected << u"doc.EndUndoMark()"_s;
        // Clearing the selection set comes after the end of the undo group, whether there is one
        // or not.
        expected << u"ss.Clear()"_s;
        QCOMPARE(calls(f.cad), expected);
    }

    void theVerticalTextIsMeasuredAlongY()
    {
        // 60 high, the text box 68.5 high: fitted to 0.87 although its width would fit.
        FrameCad f({box(10, 20, 14, 80)}, box(0, 0, 3, 68.5));
        QVERIFY(f.create(false));
        // The text height is the frame's width, 14 - 10 = 4, and the point is the middle of the
        // lower edge, x (10 + 14) / 2 = 12 at y 20.
        QVERIFY(calls(f.cad).contains(u"ms.AddText(\"AB\", (12, 20, 0), 4.0)"_s));
        QVERIFY(calls(f.cad).contains(u"text.Rotation = 1.5707963267948966"_s));
        QVERIFY(calls(f.cad).contains(u"text.ScaleFactor = 0.87"_s));
    }

    void nothingSelectedSendsNothingMore()
    {
        FrameCad f({}, box(0, 0, 0, 0));
        // An undo group is asked for, yet no StartUndoMark may appear: with a count of 0 the call
        // returns false before opening one.
        QVERIFY(!f.create(true));
        QCOMPARE(calls(f.cad),
                 (QStringList{u"util.Prompt(\"作成文字=AB\")"_s, u"ss.SelectOnScreen(int16[0], [\"*LINE\"])"_s,
                              u"ss.Count"_s}));
    }

    // A call refused after the undo group opened: the group is closed, the error reaches the
    // caller, and the picked entities stay.
    void aRefusedCallClosesTheUndoGroup_data()
    {
        // A row names the object and the member that refuses, taken from the start, the middle and
        // the end of the work inside the undo group.
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("undoGroup");
        QTest::newRow("text height refused") << "ms"
                                             << "AddText" << true;
        QTest::newRow("width factor refused") << "text"
                                              << "ScaleFactor" << true;
        QTest::newRow("erase refused") << "ss"
                                       << "Erase" << true;
        QTest::newRow("without an undo group") << "ms"
                                               << "AddText" << false;
    }
    void aRefusedCallClosesTheUndoGroup()
    {
        QFETCH(QString, object);
        QFETCH(QString, member);
        QFETCH(bool, undoGroup);
        // The text is 250 long in a frame of 100, so a width factor is needed; with a fitting text
        // ScaleFactor would not be put and its refusal would go unnoticed.
        FrameCad f({box(0, 0, 100, 10)}, box(0, 0, 250, 10));
        (object == u"ms"       ? f.cad.ms
             : object == u"ss" ? f.cad.ss
                               : f.text)
            ->forget(member.toStdU16String())
            .answer(member.toStdU16String(), fake::fail("文字高さ は正の数でなければなりません"));
        QVERIFY_THROWS_EXCEPTION(AutomationError, f.create(undoGroup));
        // With the reads of Utility and ModelSpace already filtered out, the undo marks are the
        // lines of the document left to compare.
        const QStringList undo = fake::only(calls(f.cad), {u"doc."_s});
        QCOMPARE(undo, undoGroup ? (QStringList{u"doc.StartUndoMark()"_s, u"doc.EndUndoMark()"_s}) : QStringList{});
        // Nothing is sent after the group is closed, or, without a group, after the refused call
        // itself.
        QCOMPARE(calls(f.cad).last(), undoGroup ? u"doc.EndUndoMark()"_s : u"ms.AddText(\"AB\", (0, 5, 0), 10.0)"_s);
        QVERIFY(!calls(f.cad).contains(u"ss.Clear()"_s));
    }
};

QTEST_MAIN(TestTextFrame)
#include "tst_textframe.moc"

// New texts at a picked point: the row layout arithmetic, what the operator types for it, and
// the calls each kind of new text makes, in their order.
#include "FakeDispatch.h"

#include "textcreate/NewTexts.h"
#include "textcreate/RowInputs.h"
#include "textcreate/RowLayout.h"

#include <QtTest>

using namespace ordanex::cad;
using namespace ordanex::textcreate;
using namespace Qt::StringLiterals;

namespace {

// The layout code returns a std::vector, while the data tables hold their expected positions as
// QList<double>.
QList<double> toList(const std::vector<double>& v)
{
    return QList<double>(v.begin(), v.end());
}

// A drawing whose point prompt answers (100, 200, 0) and whose new texts are t0, t1, …
struct Drawing {
    fake::FakeCad cad;

    // `dimscale` is the answer to GetVariable whatever variable is asked for. `texts` is how many
    // different text objects AddText hands out; as the last answer repeats, a test that creates
    // more texts than that would see the last object again under the same name.
    explicit Drawing(double dimscale, int texts = 1)
    {
        cad.util->answer(u"GetPoint", Point{100, 200, 0});
        cad.doc->answer(u"GetVariable", dimscale);
        for (int i = 0; i < texts; ++i)
            cad.ms->answer(u"AddText", cad.object(u"t%1"_s.arg(i)));
    }
    CadDocument document() const { return CadDocument(cad.doc); }
    // Reads of doc.Utility and doc.ModelSpace are left out, so the expected lists hold just the
    // calls whose order matters.
    QStringList journal() { return fake::without(cad.journal(), {u"doc.Utility"_s, u"doc.ModelSpace"_s}); }
};

} // namespace

class TestNewTexts : public QObject {
    Q_OBJECT

private slots:
    // The expected steps equal width * height * 2 / 22, cut to a whole number: 55 * 3 * 2 / 22 is
    // exactly 15, and 64 * 3 * 2 / 22 = 17.45 becomes 17.
    void columnWidthStepIsTruncatedLeftToRight_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("step");
        QTest::newRow("exact in this order") << 55.0 << 3.0 << 15.0;
        QTest::newRow("110 px at height 3") << 110.0 << 3.0 << 30.0;
        QTest::newRow("truncated") << 64.0 << 3.0 << 17.0; // 17.45…
        QTest::newRow("scales with the height") << 110.0 << 125.0 << 1250.0;
        // Rounding down would give -18 here; truncation drops the fraction of -17.45 and gives
        // -17.
        QTest::newRow("toward zero when negative") << 64.0 << -3.0 << -17.0;
    }
    void columnWidthStepIsTruncatedLeftToRight()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, step);
        QCOMPARE(columnWidthStep(width, height, 22), step);
    }

    // Columns 2, 3, 4 of 64, 110 and 64 pixels, height 3, the picked point moved to x 102.5.
    void rowPositionsFollowTheIncrements_data()
    {
        // At height 3 the widths 64, 110 and 64 give column steps of 17, 30 and 17. An entry that
        // is no usable increment falls back to the step of its own column, so the later entries
        // keep their places.
        QTest::addColumn<QString>("increments");
        QTest::addColumn<QList<double>>("xs");
        // Three positions need two increments: 102.5 + 45 = 147.5 and 147.5 + 75 = 222.5. The
        // third entry, 25, has no position left to move.
        QTest::newRow("one per position") << "45,75,25" << QList<double>{102.5, 147.5, 222.5};
        QTest::newRow("too few: column step of column 3") << "45" << QList<double>{102.5, 147.5, 177.5};
        QTest::newRow("0 is no increment") << "45,0,25" << QList<double>{102.5, 147.5, 177.5};
        QTest::newRow("negative is no increment") << "45,-5" << QList<double>{102.5, 147.5, 177.5};
        QTest::newRow("single space") << "45 75" << QList<double>{102.5, 147.5, 222.5};
        // The empty entry takes the second place, so 147.5 is followed by the column step of 30,
        // and 75 moves to the unused third place.
        QTest::newRow("two spaces: an empty entry") << "45  75" << QList<double>{102.5, 147.5, 177.5};
        QTest::newRow("malformed entry") << "45,x" << QList<double>{102.5, 147.5, 177.5};
        // With no increments the first two column steps apply: 102.5 + 17 = 119.5, then 119.5 + 30
        // = 149.5.
        QTest::newRow("none: column steps only") << "" << QList<double>{102.5, 119.5, 149.5};
    }
    void rowPositionsFollowTheIncrements()
    {
        QFETCH(QString, increments);
        QFETCH(QList<double>, xs);
        const RowSteps steps{ordanex::xIncrements(increments), {64, 110, 64}, 22};
        QCOMPARE(toList(rowXPositions(102.5, 3, steps, 3.0)), xs);
    }

    void splitsIncrementEntries_data()
    {
        // A comma in the text makes the comma the delimiter; without one, the trimmed text is
        // split at single spaces.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("commas") << "45,75,25" << QStringList{"45", "75", "25"};
        // The blank belongs to the second entry here, since the space delimits nothing once there
        // is a comma.
        QTest::newRow("blanks inside stay with a comma") << "45, 75" << QStringList{"45", " 75"};
        QTest::newRow("empty between commas") << "45,,75" << QStringList{"45", "", "75"};
        // A comma at the end opens one more, empty entry, whereas empty or blank text gives no
        // entry at all.
        QTest::newRow("comma at the end") << "45," << QStringList{"45", ""};
        QTest::newRow("comma first") << ",45" << QStringList{"", "45"};
        QTest::newRow("space delimiter, trimmed first") << " 45 75 " << QStringList{"45", "75"};
        QTest::newRow("quoted entry keeps its comma") << "\"4,5\",6" << QStringList{"4,5", "6"};
        QTest::newRow("quoted entry keeps its space") << "\"4 5\" 6" << QStringList{"4 5", "6"};
        QTest::newRow("doubled quote") << "\"a\"\"b\",6" << QStringList{"a\"b", "6"};
        QTest::newRow("unclosed quote runs to the end") << "\"45,75" << QStringList{"45,75"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << "   " << QStringList{};
    }
    void splitsIncrementEntries()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QCOMPARE(ordanex::incrementEntries(text), entries);
    }

    void readsTheBaseOffset_data()
    {
        // The text is split at the first comma and the two sides are read separately, so a
        // malformed side becomes 0 without touching the other. Without a comma even a good number
        // is ignored.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("x,y") << "2.5,-2.6" << 2.5 << -2.6;
        QTest::newRow("leading space") << " 2.5,-2.6" << 2.5 << -2.6;
        QTest::newRow("no comma: no offset at all") << "2.5" << 0.0 << 0.0;
        QTest::newRow("comma first") << ",5" << 0.0 << 0.0;
        QTest::newRow("malformed numbers") << "a,b" << 0.0 << 0.0;
        QTest::newRow("one malformed") << "1,b" << 1.0 << 0.0;
        // What follows the first comma is "2,3", which is no number, so y is 0 while x stays 1.
        QTest::newRow("a third part spoils y") << "1,2,3" << 1.0 << 0.0;
        // Infinity and NaN count as malformed, which keeps them out of the coordinates of new
        // texts.
        QTest::newRow("not finite") << "inf,nan" << 0.0 << 0.0;
        QTest::newRow("empty") << "" << 0.0 << 0.0;
    }
    void readsTheBaseOffset()
    {
        QFETCH(QString, text);
        QFETCH(double, x);
        QFETCH(double, y);
        const ordanex::BaseOffset offset = ordanex::baseOffset(text);
        QCOMPARE(offset.x, x);
        QCOMPARE(offset.y, y);
    }

    void createsATextAtThePickedPoint()
    {
        Drawing d(50);
        // The height passed is the one on paper: 2.5 times the DIMSCALE of 50 gives the 125.0 sent
        // to AddText.
        createTextAtPoint(d.document(), u"ABC", 2.5, 0.7, MiddleCentre);
        // The pick and the DIMSCALE read come before StartUndoMark, so giving up at the prompt
        // leaves no undo group open. Alignment is put before TextAlignmentPoint.
        QCOMPARE(d.journal(),
                 (QStringList{u"util.GetPoint(empty, \"作成基点を指示 : \")"_s, u"doc.GetVariable(\"DIMSCALE\")"_s,
                              u"doc.StartUndoMark()"_s, u"ms.AddText(\"ABC\", (100, 200, 0), 125.0)"_s,
                              u"t0.Alignment = 10"_s, u"t0.TextAlignmentPoint = (100, 200, 0)"_s,
                              u"t0.ScaleFactor = 0.7"_s, u"doc.EndUndoMark()"_s}));
    }

    void createsACellTextMiddleLeft()
    {
        Drawing d(2);
        // No width factor or alignment is passed: the 0.8 and the middle left alignment, 9, come
        // from createCellText itself. The height is 3.0 * 2 = 6.0.
        createCellText(d.document(), u"M6", 3.0);
        QCOMPARE(d.journal(),
                 (QStringList{u"util.GetPoint(empty, \"作成基点 ML を指示 : \")"_s, u"doc.GetVariable(\"DIMSCALE\")"_s,
                              u"doc.StartUndoMark()"_s, u"ms.AddText(\"M6\", (100, 200, 0), 6.0)"_s,
                              u"t0.Alignment = 9"_s, u"t0.TextAlignmentPoint = (100, 200, 0)"_s,
                              u"t0.ScaleFactor = 0.8"_s, u"doc.EndUndoMark()"_s}));
    }

    // A blank text in the middle is left out and its position still taken; texts are trimmed.
    void createsARowAsOneUndoGroup()
    {
        // Two text objects are enough for three entries, because the blank one makes no AddText
        // call.
        Drawing d(1, 2);
        // The offset moves the picked point from (100, 200) to (102.5, 197.4). The increments then
        // put the entries at x 102.5, 147.5 and 222.5, so SUS304 lands at 222.5 although nothing
        // is drawn at 147.5.
        RowTextsPlan plan{
            {u" BOLT", u" \t", u"SUS304\r"}, {ordanex::xIncrements(u"45,75,25"), {64, 110, 64}, 22}, 2.5, -2.6};
        createRowTexts(d.document(), plan, 3.0);
        // A row puts ScaleFactor before the alignment, unlike the single texts above, which put it
        // last.
        QCOMPARE(d.journal(),
                 (QStringList{
                     u"util.GetPoint(empty, \"作成基点を指示 : \")"_s, u"doc.GetVariable(\"DIMSCALE\")"_s,
                     u"doc.StartUndoMark()"_s, u"ms.AddText(\"BOLT\", (102.5, 197.4, 0), 3.0)"_s,
                     u"t0.ScaleFactor = 0.8"_s, u"t0.Alignment = 9"_s, u"t0.TextAlignmentPoint = (102.5, 197.4, 0)"_s,
                     u"ms.AddText(\"SUS304\", (222.5, 197.4, 0), 3.0)"_s, u"t1.ScaleFactor = 0.8"_s,
                     u"t1.Alignment = 9"_s, u"t1.TextAlignmentPoint = (222.5, 197.4, 0)"_s, u"doc.EndUndoMark()"_s}));
    }

    // A failure in the middle of a row keeps what was created and stops there.
    void aFailureInTheRowStopsIt()
    {
        Drawing d(1);
        // The refusal queues behind t0, so A is created and the AddText for B throws. As the last
        // answer it would also repeat, and going on to C would show up as one more AddText line.
        d.cad.ms->answer(u"AddText", fake::fail("refused"));
        RowTextsPlan plan{{u"A", u"B", u"C"}, {{}, {64, 64, 64}, 22}};
        QVERIFY_THROWS_EXCEPTION(std::exception, createRowTexts(d.document(), plan, 3.0));
        QCOMPARE(fake::only(d.journal(), {u"ms."_s, u"doc.EndUndoMark"_s}).size(), 2);
    }

    void aCancelledPickCreatesNothing()
    {
        Drawing d(1);
        // The point programmed by Drawing has to be forgotten first, or the first pick would still
        // succeed. The failure then repeats for all three calls below.
        d.cad.util->forget(u"GetPoint").answer(u"GetPoint", fake::fail());
        QVERIFY_THROWS_EXCEPTION(std::exception, createCellText(d.document(), u"M6", 3.0));
        QVERIFY_THROWS_EXCEPTION(std::exception, createTextAtPoint(d.document(), u"M6", 3.0, 0.8, MiddleLeft));
        QVERIFY_THROWS_EXCEPTION(std::exception, createRowTexts(d.document(), {{u"M6"}, {}}, 3.0));
        QCOMPARE(d.journal().filter(u"util.GetPoint"_s).size(), 3);
        // Together with the line above this shows that the journal holds the three prompts and
        // nothing else: a cancelled pick reads no DIMSCALE and opens no undo group.
        QCOMPARE(d.journal().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestNewTexts)
#include "tst_newtexts.moc"

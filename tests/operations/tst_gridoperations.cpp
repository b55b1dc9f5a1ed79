/*
 * Checks the parts list operations that replace texts in a drawing or copy reference texts,
 * without a CAD application. Each test sets up answers on a fake CAD object, runs one operation
 * and compares the journal of calls, so the order of calls is tested as well as the result.
 * Selection prepares a set of texts with their copies and the two points that a copy asks for. The
 * sort by x is tested on its own, since it decides which line goes to which text.
 */
#include "FakeDispatch.h"

#include "partslist/operations/ReferenceCopy.h"
#include "partslist/operations/ReplaceTexts.h"
#include "partslist/operations/TTxgText.h"

#include <QtTest>

using namespace ordanex::cad;
using namespace ordanex::partslist;
using namespace Qt::StringLiterals;

namespace {

// The journal without the reads of the document's objects, which say nothing about the order.
QStringList calls(fake::FakeCad& cad)
{
    return fake::without(cad.journal(), {u"doc.Utility"_s, u"doc.ActiveSelectionSet"_s});
}

// A drawing with texts t0, t1, … at the given x, selected in that order.
struct Selection {
    fake::FakeCad cad;
    std::vector<fake::FakeObjectPtr> texts;
    // show writes here through a captured this, so a Selection has to stay where it was built; a
    // copy would still report to the first object.
    QStringList messages;
    ShowMessage show = [this](std::u16string_view text) {
        messages << QString::fromStdU16String(std::u16string(text));
    };

    explicit Selection(std::initializer_list<double> xs)
    {
        for (double x : xs) {
            // The name is taken before the push, so numbering starts at t0 and follows the order
            // of selection, not x.
            const QString name = u"t%1"_s.arg(texts.size());
            auto t = cad.entity(name);
            t->answer(u"Handle", name.toStdU16String()).answer(u"InsertionPoint", Point{x, 7, 0});
            // A copy of a text is named after it: t0 -> c0.
            auto copy = cad.entity(u"c%1"_s.arg(texts.size()));
            // A copy starts with the insertion point of its original, so sorting the copies by x
            // gives the same order as sorting the originals.
            copy->answer(u"Handle", u"c%1"_s.arg(texts.size()).toStdU16String())
                .answer(u"InsertionPoint", Point{x, 7, 0});
            t->answer(u"Copy", copy);
            texts.push_back(t);
            copies.push_back(copy);
        }
        // Count and the queued Item answers have to agree: one Item answer for each text, in the
        // order of selection.
        cad.ss->answer(u"Count", std::int32_t(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i)
            cad.ss->answer(u"Item", texts[i]);
        // The first answer is the base point, the second the destination, so the expected move is
        // from (0, 0, 0) to (100, 20, 0).
        cad.util->answers(u"GetPoint", Point{0, 0, 0}, Point{100, 20, 0});
    }

    // Makes HandleToObject answer the objects named, in this order.
    void lookups(std::initializer_list<fake::FakeObjectPtr> objects)
    {
        // Old answers are dropped first, so that only the new ones are served. The objects must be
        // listed in the order the operation looks them up, which is from left to right.
        cad.doc->forget(u"HandleToObject");
        for (const auto& o : objects)
            cad.doc->answer(u"HandleToObject", o);
    }

    CadDocument document() const { return CadDocument(cad.doc); }
    QStringList journal(const QStringList& prefixes) { return fake::only(calls(cad), prefixes); }

    // copies[i] is the object that Copy on texts[i] returns.
    std::vector<fake::FakeObjectPtr> copies;
};

} // namespace

class TestGridOperations : public QObject {
    Q_OBJECT

private slots:
    void sortsByXWithTheExchangeSort_data()
    {
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<QString>("order"); // handles after the sort
        // The records are called a, b, c in input order: a = 50, b = 10, c = 30, which sorts to b,
        // c, a.
        QTest::newRow("left to right") << QList<double>{50, 10, 30} << "bca";
        // b has the lower y, -1 against 0, and still stays second.
        QTest::newRow("equal x keep the selection order") << QList<double>{5, 5} << "ab";
        // Exchanges can reorder equal x: not the same as a stable sort (which gives "cab").
        QTest::newRow("equal x after an exchange") << QList<double>{2, 2, 1} << "cba";
        // Exchanging a (x = 1) with c (x = 0) puts c first and leaves b in the middle: c, b, a.
        QTest::newRow("y plays no part") << QList<double>{1, 1, 0} << "cba";
    }
    void sortsByXWithTheExchangeSort()
    {
        QFETCH(QList<double>, xs);
        QFETCH(QString, order);
        std::vector<TTxgText> records;
        // The handle is a letter counted up from 'a' and y falls by one per record, so equal x
        // values still give records that can be told apart.
        for (qsizetype i = 0; i < xs.size(); ++i)
            records.push_back({Point{xs[i], double(-i), 0}, std::u16string(1, char16_t(u'a' + i))});
        sortByX(records);
        QString got;
        for (const auto& r : records)
            got += QString::fromStdU16String(r.sHandle);
        QCOMPARE(got, order);
    }

    void replacesAPickedTextOrAttribute_data()
    {
        QTest::addColumn<QString>("entityName");
        QTest::addColumn<bool>("written");
        // Only single-line texts and attributes are written; other kinds, multi-line text
        // included, are left alone.
        QTest::newRow("text") << "AcDbText" << true;
        QTest::newRow("attribute in a block") << "AcDbAttribute" << true;
        QTest::newRow("line") << "AcDbLine" << false;
        QTest::newRow("multi-line text") << "AcDbMText" << false;
    }
    void replacesAPickedTextOrAttribute()
    {
        QFETCH(QString, entityName);
        QFETCH(bool, written);
        fake::FakeCad f;
        auto e = f.entity(u"e"_s, entityName.toStdU16String());
        f.util->answer(u"GetSubEntity", fake::out(0, e));
        replacePickedText(CadDocument(f.doc), u"M6");
        QStringList expected{
            u"util.GetSubEntity(empty, empty, empty, empty, \"属性、または TEXT を選択 \"M6\" < 終了 > : \")"_s,
            u"e.EntityName"_s};
        // The kind is checked before the undo mark, so a refused pick adds no undo step. A write
        // is enclosed by the start and end marks.
        if (written)
            expected << u"doc.StartUndoMark()"_s << u"e.TextString = \"M6\""_s << u"e.Update()"_s
                     << u"doc.EndUndoMark()"_s;
        QCOMPARE(calls(f), expected);
    }

    void nothingPickedChangesNothing()
    {
        // No answer is prepared for the pick, so the journal must end with that one call: no undo
        // mark, no write.
        fake::FakeCad f;
        replacePickedText(CadDocument(f.doc), u"M6");
        QCOMPARE(calls(f).size(), 1);
    }

    void replacesSelectedTextsFromLeftToRight()
    {
        // By x the order is t1 (10), t2 (30), t0 (50), t3 (70). B goes to t1, the blank line
        // erases t2, D goes to t0, and t3 is left over and stays as it is. The handles and points
        // are read before the undo mark, since the order must be known before the first write.
        Selection s{50, 10, 30, 70};
        s.lookups({s.texts[1], s.texts[2], s.texts[0]});
        replaceSelectedTexts(s.document(), {u"B", u" \t", u"D"}, s.show);
        QCOMPARE(
            s.journal({u"util."_s, u"ss.SelectOnScreen"_s, u"doc."_s, u"t"_s}),
            (QStringList{u"util.Prompt(\"変更する1行分以上の TEXT を選択\")"_s,
                         u"ss.SelectOnScreen(int16[0], [\"TEXT\"])"_s, u"t0.Handle"_s, u"t0.InsertionPoint"_s,
                         u"t1.Handle"_s, u"t1.InsertionPoint"_s, u"t2.Handle"_s, u"t2.InsertionPoint"_s, u"t3.Handle"_s,
                         u"t3.InsertionPoint"_s, u"doc.StartUndoMark()"_s, u"doc.HandleToObject(\"t1\")"_s,
                         u"t1.TextString = \"B\""_s, u"doc.HandleToObject(\"t2\")"_s, u"t2.Erase()"_s,
                         u"doc.HandleToObject(\"t0\")"_s, u"t0.TextString = \"D\""_s, u"doc.EndUndoMark()"_s}));
        QVERIFY(s.messages.isEmpty());
    }

    void tooFewSelectedTextsChangeNothing()
    {
        // Three lines need three texts, and only two are selected. The whole operation is refused
        // with a message before the first change, not carried out for the two that would fit.
        Selection s{10, 20};
        replaceSelectedTexts(s.document(), {u"A", u"B", u"C"}, s.show);
        QCOMPARE(s.messages, QStringList{u"選択した TEXT 数が少な過ぎます."_s});
        QVERIFY(s.journal({u"doc.StartUndoMark"_s, u"t0.TextString"_s}).isEmpty());

        // The copy is refused just as early: the operator is not asked for points, and no copy is
        // made that would have to be removed.
        Selection r{10, 20};
        copySelectedReferences(r.document(), {u"A", u"B", u"C"}, r.show);
        QCOMPARE(r.messages, QStringList{u"選択した TEXT 数が少な過ぎます."_s});
        QVERIFY(r.journal({u"util.GetPoint"_s, u"t0.Copy"_s}).isEmpty());
    }

    void copiesAPickedReference()
    {
        // Both points are asked for before the undo mark, and the base point is passed to the
        // second question. The new text is written to the copy c0, so the reference t0 keeps its
        // own.
        Selection s{5};
        s.cad.util->answer(u"GetEntity", fake::out(0, s.texts[0]));
        copyPickedReference(s.document(), u"M8");
        QCOMPARE(
            s.journal({u"util."_s, u"doc."_s, u"t0."_s, u"c0."_s}),
            (QStringList{u"util.GetEntity(empty, empty, \"コピー元の TEXT を選択 \"M8\" < 終了 > : \")"_s,
                         u"t0.EntityName"_s, u"util.GetPoint(empty, \"コピー基点を指示: \")"_s,
                         u"util.GetPoint((0, 0, 0), \"コピー先を指示: \")"_s, u"doc.StartUndoMark()"_s, u"t0.Copy()"_s,
                         u"c0.Move((0, 0, 0), (100, 20, 0))"_s, u"c0.TextString = \"M8\""_s, u"doc.EndUndoMark()"_s}));
    }

    void refusesAnAttributeAsReference()
    {
        // An attribute can be replaced in place but not copied as a reference, so the operation
        // ends before it asks for the points.
        fake::FakeCad f;
        auto a = f.entity(u"a"_s, u"AcDbAttribute");
        f.util->answer(u"GetEntity", fake::out(0, a));
        copyPickedReference(CadDocument(f.doc), u"M8");
        QCOMPARE(calls(f).size(), 2); // the pick and its EntityName
    }

    void copiesEverySelectedReference()
    {
        // The copies are made and moved in the order of selection, and only then filled by x: c1
        // (10) gets A, c2 (20) is erased for the empty line, and c0 (30) is left over and stays as
        // a plain copy. The lookups therefore name copies, not originals, and one undo group
        // covers both passes.
        Selection s{30, 10, 20};
        s.lookups({s.copies[1], s.copies[2]});
        copySelectedReferences(s.document(), {u"A", u""}, s.show);
        QCOMPARE(s.journal({u"util."_s, u"doc."_s, u"c"_s, u"t"_s}),
                 (QStringList{u"util.Prompt(\"コピー元の1行分以上の参照文字を選択\")"_s,
                              u"util.GetPoint(empty, \"コピー基点を指示: \")"_s,
                              u"util.GetPoint((0, 0, 0), \"コピー先を指示: \")"_s,
                              u"doc.StartUndoMark()"_s,
                              u"t0.Copy()"_s,
                              u"c0.Handle"_s,
                              u"c0.InsertionPoint"_s,
                              u"c0.Move((0, 0, 0), (100, 20, 0))"_s,
                              u"t1.Copy()"_s,
                              u"c1.Handle"_s,
                              u"c1.InsertionPoint"_s,
                              u"c1.Move((0, 0, 0), (100, 20, 0))"_s,
                              u"t2.Copy()"_s,
                              u"c2.Handle"_s,
                              u"c2.InsertionPoint"_s,
                              u"c2.Move((0, 0, 0), (100, 20, 0))"_s,
                              u"doc.HandleToObject(\"c1\")"_s,
                              u"c1.TextString = \"A\""_s,
                              u"doc.HandleToObject(\"c2\")"_s,
                              u"c2.Erase()"_s,
                              u"doc.EndUndoMark()"_s}));
    }
};

// No widgets are used here, so the core application object is enough and no display is needed.
QTEST_GUILESS_MAIN(TestGridOperations)
#include "tst_gridoperations.moc"

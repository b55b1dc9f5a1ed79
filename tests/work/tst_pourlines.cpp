// Pouring all lines reads the mode once to prepare frame mode and again before every line.
#include "FakeDispatch.h"

#include "work/PourLines.h"

#include <QtTest>

#include <deque>

using namespace ordanex::cad;
using namespace Qt::StringLiterals;

namespace {

// A work area whose mode answers in turn, the last answer repeating.
class ScriptedArea final : public ordanex::work::PourArea {
public:
    ScriptedArea(QStringList lines, std::deque<bool> modes) : lines_(std::move(lines)), modes_(std::move(modes)) {}

    int lineCount() const override { return int(lines_.size()); }
    std::u16string line(int y) const override { return lines_.value(y - 1).toStdU16String(); }
    int caretY() const override { return caret; }
    void setCaretY(int y) override { caret = y; }
    void setCurrentLineBox(const std::u16string& text) override { box = QString::fromStdU16String(text); }
    void setLineNumber(int y) override { label = y; }
    bool frameMode() const override
    {
        const bool mode = modes_.front();
        if (modes_.size() > 1)
            modes_.pop_front();
        return mode;
    }

    int caret = 1;
    QString box;
    int label = 0;

private:
    QStringList lines_;
    mutable std::deque<bool> modes_;
};

} // namespace

class TestPourLines : public QObject {
    Q_OBJECT

private slots:
    void theModeIsReadBeforeTheLoopAndBeforeEachLine_data()
    {
        QTest::addColumn<QList<bool>>("modes"); // before the loop, then before each line
        QTest::addColumn<QStringList>("calls");
        // Frame mode found only at line 2: no selection set was prepared, so that line fails
        // after its prompt and the run stops there.
        QTest::newRow("frame mode from line 2")
            << QList<bool>{false, false, true}
            << QStringList{
                   u"util.GetSubEntity(empty, empty, empty, empty, \"属性、または TEXT を選択 \"A\" < 終了 > : \")"_s,
                   u"e.EntityName"_s,
                   u"doc.StartUndoMark()"_s,
                   u"e.TextString = \"A\""_s,
                   u"doc.EndUndoMark()"_s,
                   u"util.Prompt(\"作成文字=B\")"_s};
        // Prepared for frame mode, then text mode for every line: an empty pick stops the run.
        QTest::newRow("text mode after preparing frame mode")
            << QList<bool>{true, false}
            << QStringList{
                   u"ss.Clear()"_s,
                   u"util.GetSubEntity(empty, empty, empty, empty, \"属性、または TEXT を選択 \"A\" < 終了 > : \")"_s,
                   u"e.EntityName"_s,
                   u"doc.StartUndoMark()"_s,
                   u"e.TextString = \"A\""_s,
                   u"doc.EndUndoMark()"_s,
                   u"util.GetSubEntity(empty, empty, empty, empty, \"属性、または TEXT を選択 \"B\" < 終了 > : \")"_s};
    }
    void theModeIsReadBeforeTheLoopAndBeforeEachLine()
    {
        QFETCH(QList<bool>, modes);
        QFETCH(QStringList, calls);
        fake::FakeCad f;
        auto e = f.entity(u"e"_s);
        f.util->answers(u"GetSubEntity", fake::out(0, e), fake::Reply());
        ScriptedArea area({u"A"_s, u"B"_s, u"C"_s}, std::deque<bool>(modes.begin(), modes.end()));
        ordanex::work::pourAllLines(CadDocument(f.doc), area);
        QCOMPARE(fake::without(f.journal(), {u"doc.Utility"_s, u"doc.ActiveSelectionSet"_s}), calls);
        QCOMPARE(area.caret, 2);
        QCOMPARE(area.box, u"B"_s);
        QCOMPARE(area.label, 2);
    }
};

QTEST_MAIN(TestPourLines)
#include "tst_pourlines.moc"

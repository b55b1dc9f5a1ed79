/*
 * Exercises the line-based text model through edits given as line and column, undo and redo,
 * conversion between offsets and places, the byte budget of the history, and the splitting of text
 * at line breaks. A test fills a LineModel, edits it and compares lines, places or byte counts
 * with values worked out by hand. The data-driven tests run once for each row of their _data
 * partner. The last test replaces hand-made values by random edits, checked against recorded texts
 * and against a plain string edited in step.
 */
#include "TextCoordPrinting.h"
#include "editor/LineModel.h"

#include <QRandomGenerator>
#include <QTest>

#include <type_traits>

using namespace ordanex;

// A line and a column given the wrong way round, or as bare numbers, do not make a place.
static_assert(!std::is_constructible_v<LinePos, Column, Line> && !std::is_constructible_v<LinePos, int, int>);
// TextCoord takes the column first and LinePos the line first. The two orders are mirror images,
// so only the distinct Line and Column types keep a swapped pair from compiling.
static_assert(!std::is_constructible_v<TextCoord, Line, Column> && !std::is_constructible_v<TextCoord, int, int>);

class TestLineModel : public QObject {
    Q_OBJECT

private slots:
    void replace_data();
    void replace();
    void undoAndRedoRestoreTextAndSelection();
    void wholeTextReplacementSharesTheLines();
    void offsetsRoundTrip();
    void historyHoldsWhatEditsRemoved();
    void historyForgetsItsOldestStepsBeyondItsBudget();
    void undoTellsWhereTheTextChanged_data();
    void undoTellsWhereTheTextChanged();
    void storeSplitsAtEveryBreak_data();
    void storeSplitsAtEveryBreak();
    void editsOfAPastedTextAgreeWithAString();
};

// Lines and columns count from 0 here. The end column is the place replace returns, just behind
// the inserted text, where a caret would go next.
void TestLineModel::replace_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<LinePos>("from");
    QTest::addColumn<LinePos>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<LinePos>("end");

    // Two characters put in at column 1 leave the end at column 3.
    QTest::newRow("insert inside a line")
        << QStringList{"ad"} << LinePos{Line{0}, Column{1}} << LinePos{Line{0}, Column{1}} << "bc"
        << QStringList{"abcd"} << LinePos{Line{0}, Column{3}};
    QTest::newRow("every kind of line break")
        << QStringList{"ab"} << LinePos{Line{0}, Column{1}} << LinePos{Line{0}, Column{1}}
        << QStringLiteral("1\r\n2\r3\n4\u2028") << QStringList{"a1", "2", "3", "4", "b"} << LinePos{Line{4}, Column{0}};
    QTest::newRow("U+2028 breaks a line as in a file")
        << QStringList{"ab"} << LinePos{Line{0}, Column{1}} << LinePos{Line{0}, Column{1}} << QStringLiteral("1\u20282")
        << QStringList{"a1", "2b"} << LinePos{Line{1}, Column{1}};
    QTest::newRow("U+2029 stays inside its line")
        << QStringList{"ab"} << LinePos{Line{0}, Column{1}} << LinePos{Line{0}, Column{1}} << QStringLiteral("1\u20292")
        << QStringList{QStringLiteral("a1\u20292b")} << LinePos{Line{0}, Column{4}};
    // What is left of the first line and of the last one is joined: "a" from "abc" and "i" from
    // "ghi".
    QTest::newRow("remove across lines") << QStringList{"abc", "def", "ghi"} << LinePos{Line{0}, Column{1}}
                                         << LinePos{Line{2}, Column{2}} << QString() << QStringList{"ai"}
                                         << LinePos{Line{0}, Column{1}};
    QTest::newRow("ends given backwards and beyond the text")
        << QStringList{"abc", "de"} << LinePos{Line{9}, Column{9}} << LinePos{Line{0}, Column{2}} << "X"
        << QStringList{"abX"} << LinePos{Line{0}, Column{3}};
}

void TestLineModel::replace()
{
    QFETCH(QStringList, lines);
    QFETCH(LinePos, from);
    QFETCH(LinePos, to);
    QFETCH(QString, text);
    QFETCH(QStringList, result);
    QFETCH(LinePos, end);
    LineModel model;
    model.resetLines(lines);
    QCOMPARE(model.replace(from, to, text, {}), end);
    QCOMPARE(model.lines(), result);
    // One undo has to bring back the exact old lines, also where the ends were given backwards or
    // beyond the text.
    model.undo();
    QCOMPARE(model.lines(), lines);
}

// Covers two ways in which several edits become one undo step: typed characters that follow on
// from each other, marked by the last argument of replace, and edits between beginGroup and
// endGroup. The expected history is therefore two steps long, although four edits are made.
void TestLineModel::undoAndRedoRestoreTextAndSelection()
{
    LineModel model;
    model.resetLines({"abc"});
    const LineModel::Selection typedAt{LinePos{Line{0}, Column{3}}, LinePos{Line{0}, Column{3}}};
    model.replace(LinePos{Line{0}, Column{3}}, LinePos{Line{0}, Column{3}}, u"d", typedAt, true);
    // Starts at column 4, exactly where the first typed character ended, so both characters belong
    // to one step.
    model.replace(LinePos{Line{0}, Column{4}}, LinePos{Line{0}, Column{4}}, u"e",
                  {LinePos{Line{0}, Column{4}}, LinePos{Line{0}, Column{4}}}, true);
    model.beginGroup();
    // Inside the group "abcde" first loses its "a" and then gets "X", a break and "Y" in front,
    // which gives "X" and "Ybcde".
    model.replace(LinePos{Line{0}, Column{0}}, LinePos{Line{0}, Column{1}}, QString(),
                  {LinePos{Line{0}, Column{0}}, LinePos{Line{0}, Column{1}}});
    model.replace(LinePos{Line{0}, Column{0}}, LinePos{Line{0}, Column{0}}, u"X\nY", {});
    model.endGroup();
    QCOMPARE(model.lines(), (QStringList{"X", "Ybcde"}));

    model.undo(); // the group at once
    QCOMPARE(model.lines(), QStringList{"abcde"});
    const LineModel::Selection s = model.undo(); // the typing at once
    QCOMPARE(model.lines(), QStringList{"abc"});
    // The merged step gives back the selection handed over with its first character, column 3, and
    // not the one from the second, column 4.
    QCOMPARE(s.caret, (LinePos{Line{0}, Column{3}}));
    QVERIFY(!model.canUndo());
    model.redo();
    QCOMPARE(model.lines(), QStringList{"abcde"});
    model.redo();
    QCOMPARE(model.lines(), (QStringList{"X", "Ybcde"}));
    QVERIFY(!model.canRedo());
}

// Replacing the whole text must stay cheap for large texts, so the test compares the addresses of
// the list data and not just the contents. The list is const, so that reading it cannot make it
// detach and get an address of its own.
void TestLineModel::wholeTextReplacementSharesTheLines()
{
    LineModel model;
    const QStringList lines(1000, QStringLiteral("same"));
    const quint64 before = model.revision();
    model.setLines(lines, {});
    QVERIFY(model.revision() != before);
    // No line is copied: the model holds the very list it was given.
    QVERIFY(model.store().texts().constData() == lines.constData());
    // An empty list leaves the model empty, and the undo must bring back the measures as well as
    // the text: 1000 lines, the longest being the 4 characters of "same".
    model.setLines({}, {});
    QVERIFY(model.isEmpty());
    model.undo();
    QCOMPARE(model.count(), 1000);
    QCOMPARE(model.longestLine(), 4);
}

void TestLineModel::offsetsRoundTrip()
{
    LineModel model;
    model.resetLines({"ab", "", "cde"});
    QCOMPARE(model.characterCount(), 7);
    const QList<std::pair<qsizetype, LinePos>> places{{0, LinePos{Line{0}, Column{0}}},
                                                      {2, LinePos{Line{0}, Column{2}}},
                                                      {3, LinePos{Line{1}, Column{0}}},
                                                      {4, LinePos{Line{2}, Column{0}}},
                                                      {7, LinePos{Line{2}, Column{3}}}};
    for (const auto& [offset, pos] : places) {
        QCOMPARE(model.posOf(offset), pos);
        QCOMPARE(model.offsetOf(pos), offset);
    }
    // An offset beyond the text is taken as the end of the text.
    QCOMPARE(model.posOf(99), (LinePos{Line{2}, Column{3}}));
    QCOMPARE(model.text(LinePos{Line{0}, Column{1}}, LinePos{Line{2}, Column{1}}), QStringLiteral("b\n\nc"));
}

void TestLineModel::historyHoldsWhatEditsRemoved()
{
    // Deleting one character at a time from a long line keeps one character per step, not the line.
    const QString line(100000, u'x');
    LineModel model;
    model.resetLines({line + QStringLiteral("abcdefghij")});
    for (int i = 0; i < 10; ++i) {
        // Read anew on each pass, since the line is one character shorter each time. The typing
        // flag is left out, so the ten deletions do not ask to be merged.
        const int end = int(model.at(0).size());
        model.replace(LinePos{Line{0}, Column{end - 1}}, LinePos{Line{0}, Column{end}}, QString(), {});
    }
    QCOMPARE(model.at(0), line);
    // A QChar takes two bytes, so a single stored copy of the line would need 200000 bytes. The
    // limit of 100000 thus fails as soon as one step holds the whole line.
    QVERIFY2(model.historyBytes() < line.size(), qPrintable(QString::number(model.historyBytes())));
    // Typing merges into one step that holds nothing removed.
    model.replace(LinePos{Line{0}, Column{0}}, LinePos{Line{0}, Column{0}}, u"a", {}, true);
    model.replace(LinePos{Line{0}, Column{1}}, LinePos{Line{0}, Column{1}}, u"b", {}, true);
    QVERIFY(model.historyBytes() < line.size());
    // Takes back "a" and "b" together, which shows that the two insertions became one step.
    model.undo();
    QCOMPARE(model.at(0), line);
    while (model.canUndo())
        model.undo();
    QCOMPARE(model.at(0), line + QStringLiteral("abcdefghij"));
    // Undoing to the very start keeps all steps for redo: the ten deletions run again, then the
    // typing, so the line ends up without its tail and with "ab" in front.
    while (model.canRedo())
        model.redo();
    QCOMPARE(model.at(0), QStringLiteral("ab") + line);
}

// Loads texts of about a third of the budget each, so that six of them cannot all be kept. The
// number of steps left is not fixed by the test. It must be at least one and fewer than six, and
// the text reached by undoing must fit that number.
void TestLineModel::historyForgetsItsOldestStepsBeyondItsBudget()
{
    LineModel model;
    // Loads far beyond the budget: each keeps the text before it until the budget is spent.
    const qsizetype loadBytes = LineModel::HistoryBudget / 3;
    // Half of the bytes gives the number of characters, and each line takes 1000 of them.
    const QStringList first(int(loadBytes / 2 / 1000), QString(1000, u'a'));
    model.resetLines(first);
    QStringList last;
    for (int i = 0; i < 6; ++i) {
        last = QStringList(first.size(), QString(1000, QChar(u'b' + i)));
        model.setLines(last, {});
        QVERIFY(model.historyBytes() <= LineModel::HistoryBudget);
    }
    int steps = 0;
    while (model.canUndo()) {
        model.undo();
        ++steps;
    }
    QVERIFY2(steps >= 1 && steps < 6, qPrintable(QString::number(steps)));
    // The loads use the letters from b to g. With s steps undone the text is that of the load s
    // places before the last: two steps, for example, lead from g back to e.
    QCOMPARE(model.at(0), QString(1000, QChar(u'b' + 5 - steps)));

    // A step beyond the budget on its own stays, the latest one always does.
    LineModel big;
    big.resetLines({QStringLiteral("small")});
    // Half the budget in characters, plus one, is just over the whole budget in bytes. The next
    // setLines has to keep this text for its undo, which makes a step that is too large on its
    // own.
    big.setLines(QStringList{QString(int(LineModel::HistoryBudget / 2) + 1, u'x')}, {});
    big.setLines({QStringLiteral("after")}, {});
    QVERIFY(big.canUndo());
    big.undo();
    QCOMPARE(big.at(0).size(), LineModel::HistoryBudget / 2 + 1);
}

// The change undo reports is checked against the texts before and after it.
void TestLineModel::undoTellsWhereTheTextChanged_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("edit"); // 0: replace [from, to) by text, 1: lines [from.y, to.y) by text's lines
    QTest::addColumn<LinePos>("from");
    QTest::addColumn<LinePos>("to");
    QTest::addColumn<QString>("text");

    // In the joined text the changed "e" has offset 5: three characters and a break for the first
    // line, then one more for "d".
    QTest::newRow("inside a line") << QStringList{"abc", "def"} << 0 << LinePos{Line{1}, Column{1}}
                                   << LinePos{Line{1}, Column{2}} << "XY";
    QTest::newRow("across lines") << QStringList{"abc", "def", "ghi"} << 0 << LinePos{Line{0}, Column{1}}
                                  << LinePos{Line{2}, Column{1}} << "1\n2\n3\n4";
    QTest::newRow("lines replaced") << QStringList{"a", "b", "c", "d"} << 1 << LinePos{Line{1}, Column{0}}
                                    << LinePos{Line{3}, Column{0}} << "x\ny\nz";
    // The empty text is turned into an empty list further down, so the lines go away and are not
    // replaced by one empty line.
    QTest::newRow("lines removed") << QStringList{"a", "b", "c", "d"} << 1 << LinePos{Line{1}, Column{0}}
                                   << LinePos{Line{3}, Column{0}} << "";
    QTest::newRow("the whole text removed")
        << QStringList{"a", "b"} << 1 << LinePos{Line{0}, Column{0}} << LinePos{Line{2}, Column{0}} << "";
}

void TestLineModel::undoTellsWhereTheTextChanged()
{
    QFETCH(QStringList, lines);
    QFETCH(int, edit);
    QFETCH(LinePos, from);
    QFETCH(LinePos, to);
    QFETCH(QString, text);
    LineModel model;
    model.resetLines(lines);
    const QString original = lines.join(u'\n');
    // The two kinds of edit share the columns from and to. For whole lines only their line numbers
    // count, and the difference is the number of lines to replace.
    if (edit == 0)
        model.replace(from, to, text, {});
    else
        model.replaceLines(from.y, to.y - from.y, text.isEmpty() ? QStringList() : text.split(u'\n'), {}, {});
    const QString edited = model.lines().join(u'\n');

    // Undo comes first because redo needs a step that was undone. The texts before and after
    // change places between the two passes, and the same splice check serves both.
    for (bool back : {true, false}) {
        const QString before = back ? edited : original;
        const QString after = back ? original : edited;
        LineModel::Change change;
        if (back)
            model.undo(&change);
        else
            model.redo(&change);
        QCOMPARE(model.lines().join(u'\n'), after);
        // Splicing the reported stretch into the text before gives the text after.
        const QString spliced = before.left(change.from) + after.mid(change.from, change.inserted)
            + before.mid(change.from + change.removed);
        QCOMPARE(spliced, after);
        // For this row undo turns "dXYf" back into "def". A change of 2 characters removed and 1
        // inserted at offset 5 is enough for the splice, whereas a report of the whole text would
        // pass the check above too.
        if (QTest::currentDataTag() == QLatin1String("inside a line"))
            QCOMPARE(change.from, qsizetype(5)); // only the characters that changed, not the whole text
    }
}

// In the long row a CR stands at index 23 and its LF at index 24, so the pair lies across a
// multiple of eight and must still count as one break.
void TestLineModel::storeSplitsAtEveryBreak_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Splitting an empty text gives one empty line, not an empty list.
    QTest::newRow("empty") << QString() << QStringList{""};
    QTest::newRow("every break, U+2029 none")
        << QStringLiteral("a\r\nb\rc\nd\u2028e\u2029f") << QStringList{"a", "b", "c", "d", QStringLiteral("e\u2029f")};
    QTest::newRow("a break at the end") << QStringLiteral("x\r") << QStringList{"x", ""};
    // Only CR followed by LF is one break. The other way round they are two, which gives three
    // empty lines.
    QTest::newRow("CR and LF apart") << QStringLiteral("\n\r") << QStringList{"", "", ""};
    // Longer than one vector step, breaks on both sides of its edges.
    QTest::newRow("long lines") << QStringLiteral("0123456\n89abcdef0123456\r\n9") + QString(20, u'z')
                                << QStringList{"0123456", "89abcdef0123456", "9" + QString(20, u'z')};
}

void TestLineModel::storeSplitsAtEveryBreak()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(LineStore::split(text).toStringList(), lines);
    // Lines given with breaks inside come out the same.
    QCOMPARE(LineStore::withoutBreaks(LineStore::fromStrings({text})).toStringList(), lines);
    // Text inserted into a fresh model must be split in the same way as by the store itself.
    LineModel model;
    model.replace({}, {}, text, {});
    QCOMPARE(model.lines(), lines);
}

// Random edits of a pasted text: back and forth through the whole history, and against the same
// edits of one string. Enough edits that the model tidies up its texts on the way.
void TestLineModel::editsOfAPastedTextAgreeWithAString()
{
    // A fixed seed gives the same edits in each run, so a failure can be repeated.
    QRandomGenerator random(27);
    // Two of the six characters are breaks, so lines are short and CR LF pairs turn up by chance.
    // The last character lies outside Latin-1.
    const QString alphabet = QStringLiteral("ab \n\r\x3042");
    auto randomText = [&](int longest) {
        // The upper bound is exclusive, hence the + 1. The length runs from 0 to longest, and the
        // loop fills what the constructor leaves uninitialised.
        QString text(random.bounded(longest + 1), Qt::Uninitialized);
        for (QChar& c : text)
            c = alphabet[random.bounded(int(alphabet.size()))];
        return text;
    };
    // Breaks as the model keeps them: one LF between lines.
    auto normalised = [](const QString& text) { return LineStore::split(text).joined(u'\n'); };
    const QString pasted = randomText(3000);
    LineModel model;
    model.replace({}, {}, pasted, {});
    QString expected = normalised(pasted);
    // Entry i is the text after i edits, entry 0 the pasted text before the first of them.
    QStringList history{expected};
    for (int step = 0; step < 300; ++step) {
        const qsizetype length = model.characterCount();
        const qsizetype from = random.bounded(length + 1);
        const qsizetype to = std::min(length, from + random.bounded(40));
        const QString text = random.bounded(4) == 0 ? QString() : randomText(12);
        if (random.bounded(10) == 0) {
            // Whole lines replaced, as replace-all does.
            const int first = random.bounded(model.count());
            // Between 0 and 5 lines, and no more than there are from first on. With 0 the new
            // lines are put in and none is taken out.
            const int count = random.bounded(std::min(5, model.count() - first) + 1);
            const QStringList lines = LineStore::split(text).toStringList();
            model.replaceLines(first, count, lines, {}, {});
        } else {
            model.replace(model.posOf(from), model.posOf(to), text, {});
        }
        // This text comes from the model itself, so the loop only checks that the counts agree
        // with it. Its main use is as a record for the way back through the history.
        expected = model.store().joined(u'\n');
        QCOMPARE(model.count(), int(expected.count(u'\n')) + 1);
        QCOMPARE(model.characterCount(), expected.size());
        history.append(expected);
    }
    // Edits checked against the same edits of one string.
    LineModel again;
    again.replace({}, {}, pasted, {});
    QString text = normalised(pasted);
    for (int step = 0; step < 300; ++step) {
        const qsizetype from = random.bounded(text.size() + 1);
        const qsizetype to = std::min(text.size(), from + random.bounded(40));
        const QString inserted = randomText(12);
        again.replace(again.posOf(from), again.posOf(to), inserted, {});
        // The inserted text is normalised on its own, before the splice. A CR put in front of an
        // existing LF therefore stays a break of its own, and the two do not join into one CR LF.
        text = text.left(from) + normalised(inserted) + text.mid(to);
        QCOMPARE(again.store().joined(u'\n'), text);
        QCOMPARE(again.characterCount(), text.size());
    }
    // One undo is made per recorded text, which relies on each of the 300 edits having made
    // exactly one step. The loop stops at entry 0 and leaves the paste itself in place.
    for (qsizetype i = history.size() - 1; i > 0; --i) {
        QCOMPARE(model.store().joined(u'\n'), history[i]);
        model.undo();
    }
    QCOMPARE(model.store().joined(u'\n'), history.front());
    while (model.canRedo())
        model.redo();
    QCOMPARE(model.store().joined(u'\n'), history.back());
}

// The model needs no application object, so this main creates none.
QTEST_APPLESS_MAIN(TestLineModel)
#include "tst_linemodel.moc"

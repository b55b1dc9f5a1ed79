/*
 * Checks that lines pulled from one editor into another come out trimmed, filtered and in order,
 * and that sorting and taking up the current line behave the same under different locales. A plain
 * reference extraction is held against literal tables first; the same function then serves as the
 * yardstick for the index on random texts. Later tests drive two real editors through
 * extractIntoWorkArea with one index kept across calls, so that stale results, shared text storage
 * and leftover undo steps would show.
 */
#include "common/TextUtil.h"
#include "editor/TextEditor.h"
#include "work/WorkArea.h"

#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

using namespace ordanex;

namespace {

// The work lines in their plainest form, for the keystroke path to agree with.
QStringList extractWorkLines(const QStringList& pasteLines, const QString& filter)
{
    // Both sides are upper-cased for the comparison alone; the lines that are handed out keep
    // their own case.
    const QString wanted = asciiUpper(filter);
    QStringList out;
    for (const QString& line : pasteLines) {
        // An empty filter lets every line through. The test sees the line with its blanks, so it
        // has to come before the trimming: " a" matches " a1 " but would miss "a1".
        if (!wanted.isEmpty() && !asciiUpper(line).contains(wanted))
            continue;
        // The view points into the line of the paste list, so the text is copied out by toString.
        // A blank line is dropped here even when a filter of blanks matched it.
        if (const QStringView kept = trimmedView(line); !kept.isEmpty())
            out.append(kept.toString());
    }
    return out;
}

// Turns the index's own result type into a string list, so that it can be compared directly with
// the plain extraction.
QStringList extract(const WorkLineIndex& index, const QString& filter)
{
    return index.extractLines(filter).toStringList();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class TestWorkLines : public QObject {
    Q_OBJECT

private slots:
    void extraction_data();
    void extraction();
    void indexAgreesOnRandomTexts();
    void indexFollowsThePasteArea();
    void extractedLinesStandOnTheirOwn();
    void extractionReplacesTheWorkAreaOnly();
    void extractionLeavesNoUndoHistory();
    void sortIgnoresCaseInEveryLocale_data();
    void sortIgnoresCaseInEveryLocale();
    void sortIgnoresCaseUnderTheLocale();
    void currentLineTakenUp();
    void pourEnabling_data();
    void pourEnabling();
};

void TestWorkLines::extraction_data()
{
    QTest::addColumn<QStringList>("paste");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("work");

    QTest::newRow("empty paste area") << QStringList() << "x" << QStringList();
    // The last line holds two full-width spaces. Trimming takes off ASCII blanks and tabs but not
    // these, so the line counts as text and is kept.
    QTest::newRow("no filter: every non-blank line, trimmed, in order")
        << QStringList{" b ", "", " \t ", "a", QStringLiteral("　　")} << ""
        << QStringList{"b", "a", QStringLiteral("　　")};
    QTest::newRow("ascii letters compared upper-cased")
        << QStringList{"xABCx", "Abc def", QStringLiteral("ＡＢＣ"), "ab c"} << "abc"
        << QStringList{"xABCx", "Abc def"};
    QTest::newRow("full-width letters keep their case") << QStringList{QStringLiteral("ｂ"), QStringLiteral("Ｂ")}
                                                        << QStringLiteral("ｂ") << QStringList{QStringLiteral("ｂ")};
    // Upper-cased, the filter is a blank followed by A. " a1 " and "b A" contain that pair; "xa"
    // has the letter without the blank before it.
    QTest::newRow("filter tested on the untrimmed line")
        << QStringList{" a1 ", "xa", "b A"} << " a" << QStringList{"a1", "b A"};
    // "xab" followed by "c" would spell the filter if the lines were searched as one run of text,
    // so a match has to end within its own line.
    QTest::newRow("a match at the line's end, none across lines")
        << QStringList{"xab", "c", "yabc"} << "abc" << QStringList{"yabc"};
    // In "aaab" the match starts at the second unit. A search that skipped past the failed attempt
    // at the first unit would lose it.
    QTest::newRow("repeated units in the filter")
        << QStringList{"aaab", "aab", "ab"} << "aab" << QStringList{"aaab", "aab"};
    QTest::newRow("a matching blank line is still dropped") << QStringList{"   ", " x "} << " " << QStringList{"x"};
    // "axc" and "a-c" have the right ends three units apart but the wrong middle, which must rule
    // them out. In the last line the match starts at index 10 and ends with the line.
    QTest::newRow("first and last unit agree, the middle does not")
        << QStringList{"axc", "a-c abd", "0123456789abxc", "0123456789abc"} << "abc" << QStringList{"0123456789abc"};
    // The first match sits at index 28, the last two units of its line. The second line ends in a
    // lone A with nothing of its own after it, and the third match ends the whole text, where a
    // search must not read on.
    QTest::newRow("matches past the first places of long lines and at the text's end")
        << QStringList{"0123456789012345678901234567Ab", "0123456789012345678901234567 A", "0123456789ab"} << "ab"
        << QStringList{"0123456789012345678901234567Ab", "0123456789ab"};
    // With one unit, the first and the last unit of the filter are the same one. It is found once
    // at the end of a line and once at the start.
    QTest::newRow("a one-unit filter") << QStringList{"xxxxxxxxxxxxxxxxy", "yxxxxxxxxxxxxxxx", "xxxxxxxxx"} << "Y"
                                       << QStringList{"xxxxxxxxxxxxxxxxy", "yxxxxxxxxxxxxxxx"};
    QTest::newRow("a filter longer than every line") << QStringList{"abc", "ab"} << "abcd" << QStringList();
}

void TestWorkLines::extraction()
{
    QFETCH(QStringList, paste);
    QFETCH(QString, filter);
    QFETCH(QStringList, work);
    QCOMPARE(extractWorkLines(paste, filter), work);
    // The keystroke path gives the same lines.
    WorkLineIndex index;
    index.update(paste, 1);
    QCOMPARE(extract(index, filter), work);
}

// The keystroke path against the plain one on texts where candidates, near misses and matches
// at every place of a line are common.
void TestWorkLines::indexAgreesOnRandomTexts()
{
    // The fixed seed gives the same texts in each run, so a failing round can be repeated.
    QRandomGenerator random(17);
    // So few different units make chance matches frequent. Both letter cases, two kinds of blank
    // and one unit beyond ASCII are among them, but no line break, so joining and splitting the
    // lines gives back the same ones.
    const QString alphabet = QStringLiteral("aAbB c\t\x3042");
    const auto randomText = [&](int longest) {
        // bounded leaves out its upper end, hence the + 1: lengths run from 0 to longest. The loop
        // below fills every unit of the uninitialized string.
        QString text(random.bounded(longest + 1), Qt::Uninitialized);
        for (QChar& c : text)
            c = alphabet[random.bounded(int(alphabet.size()))];
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        QStringList paste;
        for (int y = random.bounded(40); y > 0; --y)
            paste.append(randomText(40));
        WorkLineIndex index;
        index.update(paste, 1);
        // The same lines as one pasted text, where a find may run across a line's end.
        WorkLineIndex pasted;
        // Odd rounds join with CR LF and even ones with LF, so both line ends are met.
        pasted.update(LineStore::split(paste.join(round % 2 ? u"\r\n" : u"\n")), 1);
        for (int k = 0; k < 5; ++k) {
            // Lengths from 0 to 4 bring up the empty filter as well as ones longer than a short
            // line.
            const QString filter = randomText(4);
            QCOMPARE(extract(index, filter), extractWorkLines(paste, filter));
            if (!paste.isEmpty())
                QCOMPARE(extract(pasted, filter), extractWorkLines(paste, filter));
        }
    }
}

// One index serves all the extractions here, so a result kept from an earlier text would be
// noticed.
void TestWorkLines::indexFollowsThePasteArea()
{
    TextEditor pasteArea;
    TextEditor workArea;
    WorkLineIndex index;
    pasteArea.setLines({"bolt M6", "nut M8"});
    extractIntoWorkArea(pasteArea, "m", workArea, index);
    QCOMPARE(workArea.lines(), (QStringList{"bolt M6", "nut M8"}));
    // An edit of the paste area between keystrokes is seen by the next one.
    pasteArea.setCaretXY(TextCoord{Column{1}, Line{2}});
    // Typed before "nut M8", this makes the line " washer M10 nut M8". The filter "m1" finds M10
    // in it and nothing in "bolt M6".
    QTest::keyClicks(&pasteArea, " washer M10 ");
    extractIntoWorkArea(pasteArea, "m1", workArea, index);
    QCOMPARE(workArea.lines(), QStringList{"washer M10 nut M8"});
    // One undo takes M10 out again, and the next extraction has to come back empty instead of
    // repeating the last result.
    pasteArea.undo();
    extractIntoWorkArea(pasteArea, "m1", workArea, index);
    QCOMPARE(workArea.lines(), QStringList());
}

// The extracted lines are shared with the index and the paste area; each must still behave as a
// string of its own.
void TestWorkLines::extractedLinesStandOnTheirOwn()
{
    TextEditor pasteArea;
    TextEditor workArea;
    pasteArea.setLines({" bolt M6 ", "", "nut M8  ", " washer"});
    QStringList earlier;
    {
        WorkLineIndex index;
        extractIntoWorkArea(pasteArea, "m", workArea, index);
        // Taken with an empty filter and held until the end, while the index is rebuilt and then
        // destroyed.
        earlier = extract(index, QString());
        // Terminated where the trimmed line ends, as every string's text is.
        for (const QString& line : workArea.model().lines())
            QCOMPARE(line.utf16()[line.size()], u'\0');

        // Typing at the end of a line must not run over the next one or the paste area.
        workArea.setCaretXY(TextCoord{Column{8}, Line{1}});
        // "bolt M6" has seven units and columns count from 1, so column 8 is just behind its last
        // one.
        QTest::keyClicks(&workArea, "x20");
        QCOMPARE(workArea.lines(), (QStringList{"bolt M6x20", "nut M8"}));
        QCOMPARE(pasteArea.lines(), (QStringList{" bolt M6 ", "", "nut M8  ", " washer"}));
        // The index must still give the text from before the typing: the editor's change belongs
        // to its own copy.
        QCOMPARE(extract(index, QString()), (QStringList{"bolt M6", "nut M8", "washer"}));

        // A new paste area builds a new index; lines handed out before keep their text.
        pasteArea.setLines({"cap"});
        extractIntoWorkArea(pasteArea, "a", workArea, index);
        QCOMPARE(workArea.lines(), QStringList{"cap"});
        QCOMPARE(earlier, (QStringList{"bolt M6", "nut M8", "washer"}));
        extractIntoWorkArea(pasteArea, "m", workArea, index);
        QCOMPARE(workArea.lines(), QStringList());
    }
    // The lines outlive the index, also as the only holders of its buffer.
    earlier = earlier.mid(1, 1);
    QCOMPARE(earlier, QStringList{"nut M8"});
    // Appending needs room behind the text, which the line must get for itself and not take from
    // shared storage.
    earlier.front().append(" zinc");
    QCOMPARE(earlier, QStringList{"nut M8 zinc"});
    workArea.setLines(earlier);
    // Setting lines is an undoable step, so one undo returns to the empty work area that the last
    // extraction left.
    workArea.undo();
    QCOMPARE(workArea.lines(), QStringList());
}

void TestWorkLines::extractionReplacesTheWorkAreaOnly()
{
    TextEditor pasteArea;
    TextEditor workArea;
    pasteArea.setLines({" one ", "two", ""});
    workArea.setLines({"hand edit"});
    WorkLineIndex index;
    // The former content is replaced, not added to, and the trimming must not reach back into the
    // paste area.
    extractIntoWorkArea(pasteArea, QString(), workArea, index);
    QCOMPARE(workArea.lines(), (QStringList{"one", "two"}));
    QCOMPARE(pasteArea.lines(), (QStringList{" one ", "two", ""}));
}

void TestWorkLines::extractionLeavesNoUndoHistory()
{
    TextEditor pasteArea;
    TextEditor workArea;
    pasteArea.setLines({"one", "two"});
    workArea.setLines({"hand edit"});
    WorkLineIndex index;
    extractIntoWorkArea(pasteArea, "t", workArea, index);
    extractIntoWorkArea(pasteArea, QString(), workArea, index);
    // Setting "hand edit" had recorded an undo step. The extractions have to drop it too, or an
    // undo would bring back text from before them.
    QVERIFY(!workArea.isUndoAvailable());
    workArea.undo();
    QCOMPARE(workArea.lines(), (QStringList{"one", "two"}));

    // The operator's own edits after an extraction stay undoable.
    QTest::keyClicks(&workArea, "x");
    // The letter lands in front of "one", which shows that an extraction leaves the caret at the
    // start of the first line.
    QCOMPARE(workArea.lines(), (QStringList{"xone", "two"}));
    workArea.undo();
    QCOMPARE(workArea.lines(), (QStringList{"one", "two"}));
}

// Under the process's own locale: the test runs once under LANG=C and once under a Japanese
// locale. Each expectation holds in both; lines that differ only in letter case compare by
// their folded text, as their order among themselves is not defined.
void TestWorkLines::sortIgnoresCaseInEveryLocale_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("folded");

    QTest::newRow("letter case ignored") << QStringList{"b", "B", "a", "C"} << QStringList{"a", "b", "b", "c"};
    // Folding lowers the full-width letters but keeps their width, so the expected list still
    // tells the two widths apart.
    QTest::newRow("full and half width stay apart")
        << QStringList{QStringLiteral("ＡＢＣ"), "abc", QStringLiteral("ａｂｃ"), "ABC"}
        << QStringList{"abc", "abc", QStringLiteral("ａｂｃ"), QStringLiteral("ａｂｃ")};
    // The expected order of hiragana, full-width and half-width katakana is also that of their
    // code points, so a plain comparison under LANG=C reaches it too.
    QTest::newRow("kana types stay apart")
        << QStringList{QStringLiteral("ア"), QStringLiteral("あ"), QStringLiteral("ｱ"),
                       QStringLiteral("あ"), QStringLiteral("ア"), QStringLiteral("ｱ")}
        << QStringList{QStringLiteral("あ"), QStringLiteral("あ"), QStringLiteral("ア"),
                       QStringLiteral("ア"), QStringLiteral("ｱ"),  QStringLiteral("ｱ")};
}

void TestWorkLines::sortIgnoresCaseInEveryLocale()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, folded);
    TextEditor workArea;
    workArea.setLines(lines);
    sortWorkArea(workArea);
    QStringList sorted = workArea.lines();
    for (QString& line : sorted)
        line = line.toCaseFolded();
    QCOMPARE(sorted, folded);
}

void TestWorkLines::sortIgnoresCaseUnderTheLocale()
{
    // The locale is passed in here, so this part does not depend on the one the process runs
    // under.
    const QStringList sorted = sortWorkLines({"b", "c", "B", "a", "b"}, QLocale(QLocale::Japanese));
    QCOMPARE(sorted.size(), 5);
    QCOMPARE(sorted.first(), QStringLiteral("a"));
    QCOMPARE(sorted.last(), QStringLiteral("c"));
    // The two "b" and the "B" may come in any order among themselves, so they are joined and
    // lower-cased before the comparison.
    QCOMPARE(sorted.mid(1, 3).join(QString()).toLower(), QStringLiteral("bbb"));

    TextEditor workArea;
    workArea.setLines({"Zeta", "alpha", "Beta"});
    sortWorkArea(workArea);
    // By code units "Beta" and "Zeta" would both come before "alpha", since capitals have the
    // lower codes.
    QCOMPARE(workArea.lines(), (QStringList{"alpha", "Beta", "Zeta"}));
}

void TestWorkLines::currentLineTakenUp()
{
    TextEditor workArea;
    QLineEdit edit2;
    QLabel label1;

    // An empty editor still has a current line: the text is empty and the number is 1.
    takeUpCurrentLine(workArea, edit2, label1);
    QCOMPARE(edit2.text(), QString());
    QCOMPARE(label1.text(), QStringLiteral("1"));

    workArea.setLines({"A", "  B\t", "C"});
    workArea.setCaretY(2);
    takeUpCurrentLine(workArea, edit2, label1);
    QCOMPARE(edit2.text(), QStringLiteral("B"));
    QCOMPARE(label1.text(), QStringLiteral("2"));
}

void TestWorkLines::pourEnabling_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks and tabs") << " \t " << false;
    // Same rule as in the extraction: a full-width space is not trimmed, so the box is not blank.
    QTest::newRow("ideographic space counts as text") << QStringLiteral("　") << true;
    QTest::newRow("text") << " a " << true;
}

void TestWorkLines::pourEnabling()
{
    QFETCH(QString, box);
    QFETCH(bool, enabled);
    QCOMPARE(currentLineCanBePoured(box), enabled);
}

// The widgets need the application object that QTEST_MAIN creates. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestWorkLines)
#include "tst_worklines.moc"

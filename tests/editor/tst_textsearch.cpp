/*
 * Runs searchText over small texts and checks the place, count, caret and edit it reports for a
 * plain or a regular expression search. Table rows hold the input and the expected outcome. run()
 * turns a row into a line store and an editor place, makes the call and keeps the lines beside the
 * outcome. Find rows compare the outcome directly, while replace rows first pass it through
 * applied(), which carries out the requested edit on the kept lines, so that the whole resulting
 * text can be compared. A last test covers a pattern the regex engine rejects.
 */
#include "TextCoordPrinting.h"
#include "common/Error.h"
#include "editor/EditorSearch.h"

#include <QPoint>
#include <QTest>

using namespace ordanex;

namespace {

// Plain int copies of the flags, so that rows can combine them with | and store them in an int
// column; run() turns the sum back into SearchOptions.
constexpr int Entire = ssoEntireScope;
constexpr int Back = ssoBackwards;
constexpr int Case = ssoMatchCase;
constexpr int Word = ssoWholeWord;
constexpr int Sel = ssoSelectedOnly;
// Means "replace every match", not "search everywhere": without Entire the replacing still starts
// at the caret, as in "aaa" with the caret at 2, which becomes "abb".
constexpr int All = ssoReplace | ssoReplaceAll;

// The cases give places as the editor's interface does: (character, line) from 1.
LinePos coord(QPoint p)
{
    // x is the column and y the line. The result counts from 0, which applied() relies on when it
    // uses y as an index into the lines and x as an offset within one.
    return toLinePos(TextCoord{Column{p.x()}, Line{p.y()}});
}

// The lines are kept because the outcome's begin and end are places in the text as it was before
// any edit.
struct Run {
    QStringList lines;
    SearchOutcome outcome;
};

// Caret at `caret`; a selection from `selBegin` to `selEnd` when they differ.
Run run(const QString& text, const QString& search, const QString& replace, int options, bool regex, QPoint caret,
        QPoint selBegin = {}, QPoint selEnd = {})
{
    Run r;
    r.lines = text.split(u'\n');
    const LineStore source = LineStore::fromStrings(r.lines);
    EditorPlace place{coord(caret), coord(caret), coord(caret)};
    // The place lists the caret first, then the selection's begin and end. Without a selection all
    // three are the caret, so the selection is empty rather than missing, and the default (0,0)
    // points never reach coord().
    if (selBegin != selEnd)
        place = EditorPlace{coord(caret), coord(selBegin), coord(selEnd)};
    // An Error for a bad pattern passes straight through to the calling test.
    r.outcome = searchText(source, search, replace, SearchOptions(options),
                           regex ? SearchEngine::Regex : SearchEngine::Plain, place);
    return r;
}

// The text after the editor made the edit the outcome asks for.
QString applied(const Run& r)
{
    // Turns a line and column into an index into the joined text. Each earlier line adds its
    // length plus 1 for the line break that join() puts back: in "a\nx\ny\na" the end of the last
    // line (y 3, x 1) is 2 + 2 + 2 + 1 = 7.
    auto offset = [&](LinePos p) {
        qsizetype at = 0;
        for (int y = 0; y < p.y; ++y)
            at += r.lines[y].size() + 1;
        return at + p.x;
    };
    const QString text = r.lines.join(u'\n');
    if (!r.outcome.replaces)
        return text;
    // However many matches were replaced, the outcome asks for one edit, so newText must also
    // carry the unchanged text between the first and the last match.
    return text.left(offset(r.outcome.begin)) + r.outcome.newText + text.mid(offset(r.outcome.end));
}

} // namespace

class TestTextSearch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test and takes its rows from the slot of the same name
    // with _data added, so the two must be renamed together.
    void find_data();
    void find();
    void replace_data();
    void replace();
    void invalidPatternThrowsEngineMessage();
};

void TestTextSearch::find_data()
{
    // Values in a row are streamed in the order of these columns, and QFETCH looks them up by name
    // and type, so a change here must be made in the rows and in find() as well.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QPoint>("caret");
    QTest::addColumn<QPoint>("selBegin");
    QTest::addColumn<QPoint>("selEnd");
    // Found match as (x,y) of its start and end; (0,0) start for nothing found.
    QTest::addColumn<QPoint>("begin");
    // Ignored when begin is (0,0).
    QTest::addColumn<QPoint>("end");

    // (0,0) can't clash with a real place, as those count from 1. It stands for no selection in
    // the selBegin and selEnd columns and for no match in the begin column.
    const QPoint none;
    QTest::newRow("entire scope ignores the caret")
        << "xab\nab ab"
        << "ab" << Entire << false << QPoint(3, 2) << none << none << QPoint(2, 1) << QPoint(4, 1);
    // The match at column 1 starts before the caret, so it is passed over although the caret is
    // within it.
    QTest::newRow("from caret inside a match")
        << "xab\nab ab"
        << "ab" << 0 << false << QPoint(2, 2) << none << none << QPoint(4, 2) << QPoint(6, 2);
    QTest::newRow("from caret at a match end")
        << "ab ab"
        << "ab" << 0 << false << QPoint(3, 1) << none << none << QPoint(4, 1) << QPoint(6, 1);
    QTest::newRow("forwards, no wrap-around") << "ab ab"
                                              << "ab" << 0 << false << QPoint(6, 1) << none << none << none << none;
    QTest::newRow("backwards, previous line")
        << "ab ab\nab x"
        << "ab" << Back << false << QPoint(2, 2) << none << none << QPoint(4, 1) << QPoint(6, 1);
    // Plain matches may overlap here: a forward scan would take columns 1 to 3, but backwards the
    // one that starts furthest right wins, 2 to 4.
    QTest::newRow("backwards, rightmost in the line")
        << "aaa"
        << "aa" << Back << false << QPoint(4, 1) << none << none << QPoint(2, 1) << QPoint(4, 1);
    QTest::newRow("backwards, entire scope")
        << "ab\nab"
        << "ab" << (Back | Entire) << false << QPoint(1, 1) << none << none << QPoint(1, 2) << QPoint(3, 2);
    QTest::newRow("backwards, no wrap-around") << "ab ab"
                                               << "ab" << Back << false << QPoint(2, 1) << none << none << none << none;
    QTest::newRow("case ignored") << "AB ab"
                                  << "ab" << Entire << false << QPoint(1, 1) << none << none << QPoint(1, 1)
                                  << QPoint(3, 1);
    // The selection covers "xAB-", columns 1 to 5, and the match would need 2 to 6. The second
    // match at column 7 lies wholly outside.
    QTest::newRow("case ignored, a match crossing the selection's end is out")
        << "xAB-1 aB-1"
        << "ab-1" << Sel << false << QPoint(1, 1) << QPoint(1, 1) << QPoint(5, 1) << none << none;
    // The long s and the Kelvin sign fold to ASCII letters.
    QTest::newRow("case ignored beyond ASCII") << QStringLiteral("bolt m\u212A \u017Fk") << "sk" << Entire << false
                                               << QPoint(1, 1) << none << none << QPoint(9, 1) << QPoint(11, 1);
    QTest::newRow("match case") << "AB ab"
                                << "ab" << (Entire | Case) << false << QPoint(1, 1) << none << none << QPoint(4, 1)
                                << QPoint(6, 1);
    QTest::newRow("whole word, underscore is a word character")
        << "cab ab_ ab"
        << "ab" << (Entire | Word) << false << QPoint(1, 1) << none << none << QPoint(9, 1) << QPoint(11, 1);
    QTest::newRow("whole word, kana joins the word, punctuation ends it")
        << "部品リスト 部品、"
        << "部品" << (Entire | Word) << false << QPoint(1, 1) << none << none << QPoint(7, 1) << QPoint(9, 1);
    // Columns count UTF-16 units, so the character outside the basic plane takes two: the second
    // one starts at 2 + 1 + 1 + 1 = 5. The first is rejected because a kanji follows it.
    QTest::newRow("whole word, surrogate pair neighbours")
        << "\U00020BB7野 \U00020BB7"
        << "\U00020BB7" << (Entire | Word) << false << QPoint(1, 1) << none << none << QPoint(5, 1) << QPoint(7, 1);
    QTest::newRow("whole word, backwards")
        << "ab cab ab"
        << "ab" << (Back | Entire | Word) << false << QPoint(1, 1) << none << none << QPoint(8, 1) << QPoint(10, 1);
    QTest::newRow("selection only, forwards") << "ab ab ab"
                                              << "ab" << (Sel | Entire) << false << QPoint(1, 1) << QPoint(3, 1)
                                              << QPoint(8, 1) << QPoint(4, 1) << QPoint(6, 1);
    // The last "ab" spans 7 to 9 and the selection ends at 8, so the search moves back to the one
    // at 4.
    QTest::newRow("selection only, a match crossing its end is out")
        << "ab ab ab"
        << "ab" << (Sel | Back) << false << QPoint(8, 1) << QPoint(3, 1) << QPoint(8, 1) << QPoint(4, 1)
        << QPoint(6, 1);
    // With an empty selection the restriction is dropped; if it were kept, nothing could be found.
    QTest::newRow("selection only without a selection")
        << "ab ab"
        << "ab" << (Sel | Entire) << false << QPoint(3, 1) << none << none << QPoint(1, 1) << QPoint(3, 1);
    QTest::newRow("empty search text") << "ab"
                                       << "" << Entire << false << QPoint(1, 1) << none << none << none << none;
    QTest::newRow("regex") << "a b22"
                           << "[a-z](\\d+)" << Entire << true << QPoint(1, 1) << none << none << QPoint(3, 1)
                           << QPoint(6, 1);
    QTest::newRow("regex ignores case unless asked")
        << "ABC"
        << "b" << Entire << true << QPoint(1, 1) << none << none << QPoint(2, 1) << QPoint(3, 1);
    QTest::newRow("regex backwards") << "x12 x345"
                                     << "x\\d+" << (Back | Entire) << true << QPoint(1, 1) << none << none
                                     << QPoint(5, 1) << QPoint(9, 1);
    // Unlike the plain search, a backwards regex must not take the rightmost possible start, which
    // would give just "3" at column 7.
    QTest::newRow("regex backwards, the whole last match of a forward scan")
        << "abc 123"
        << "\\d+" << (Back | Entire) << true << QPoint(1, 1) << none << none << QPoint(5, 1) << QPoint(8, 1);
    QTest::newRow("regex backwards, a whole run of kana")
        << "テストひらがなです"
        << "[ぁ-ん]+" << (Back | Entire) << true << QPoint(1, 1) << none << none << QPoint(4, 1) << QPoint(10, 1);
    // The run at column 8 starts at the caret and so is not before it; the one before it is
    // returned from its first character, not just its last.
    QTest::newRow("regex backwards from the caret, the run before it whole")
        << "あいう テストかな"
        << "[ぁ-ん]+" << Back << true << QPoint(8, 1) << none << none << QPoint(1, 1) << QPoint(4, 1);
    // The word rule has to take part in the matching. A check made on finished matches would see
    // "ab", reject it for the "c" that follows, and never learn that "abc" fits.
    QTest::newRow("regex whole word, the engine tries the other alternative")
        << "x abc"
        << "ab|abc" << (Entire | Word) << true << QPoint(1, 1) << none << none << QPoint(3, 1) << QPoint(6, 1);
    QTest::newRow("regex whole word backwards, the other alternative")
        << "abc x"
        << "ab|abc" << (Back | Entire | Word) << true << QPoint(1, 1) << none << none << QPoint(1, 1) << QPoint(4, 1);
    // The rule looks at the characters outside the match: "ab-" is followed by the word character
    // "c" and fails, so the engine gives up the hyphen and "ab" fits. An ordinary \b would accept
    // "ab-", since a boundary lies between "-" and "c".
    QTest::newRow("regex whole word, a shorter repeat")
        << "ab-c"
        << "ab-?" << (Entire | Word) << true << QPoint(1, 1) << none << none << QPoint(1, 1) << QPoint(3, 1);
    // An open \Q quotes everything up to the end of the pattern, so a word condition added behind
    // it would be read as literal text unless the quote is closed first.
    QTest::newRow("regex whole word, a quote left open")
        << "a.b a.bc"
        << "\\Qa.bc" << (Entire | Word) << true << QPoint(1, 1) << none << none << QPoint(5, 1) << QPoint(9, 1);
    // The pattern has to see the whole line; given only the text from the caret on, "^ab" would
    // match at column 2.
    QTest::newRow("regex anchor is the line start, not the caret")
        << "xab"
        << "^ab" << 0 << true << QPoint(2, 1) << none << none << none << none;
    // x* matches emptily at each place in "abc". A find skips such matches, while replacing all
    // accepts them, as the "^" row in replace_data() shows.
    QTest::newRow("regex empty matches are not found")
        << "abc"
        << "x*" << Entire << true << QPoint(1, 1) << none << none << none << none;
    QTest::newRow("regex \\w takes kanji")
        << "値=部品"
        << "=\\w+" << Entire << true << QPoint(1, 1) << none << none << QPoint(2, 1) << QPoint(5, 1);
}

void TestTextSearch::find()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(int, options);
    QFETCH(bool, regex);
    QFETCH(QPoint, caret);
    QFETCH(QPoint, selBegin);
    QFETCH(QPoint, selEnd);
    QFETCH(QPoint, begin);
    QFETCH(QPoint, end);

    const Run r = run(text, search, QString(), options, regex, caret, selBegin, selEnd);
    // With nothing found only the count is defined by these rows; the outcome's places are not
    // looked at.
    if (begin.isNull()) {
        QCOMPARE(r.outcome.count, 0);
        return;
    }
    QCOMPARE(r.outcome.count, 1);
    QVERIFY(!r.outcome.replaces);
    QCOMPARE(r.outcome.begin, coord(begin));
    QCOMPARE(r.outcome.end, coord(end));
    // The caret lands on the far side of the match in the search direction, so that repeating the
    // search goes on to the next match instead of finding the same one again.
    QCOMPARE(r.outcome.caret, (options & Back) ? coord(begin) : coord(end));
}

void TestTextSearch::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QPoint>("caret");
    QTest::addColumn<QPoint>("selBegin");
    QTest::addColumn<QPoint>("selEnd");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("count");
    // The place just after the last replacement, in the new text's columns and lines. Not compared
    // in rows whose count is 0.
    QTest::addColumn<QPoint>("caretAfter");

    const QPoint none;
    QTest::newRow("whole text") << "aaa"
                                << "a"
                                << "b" << (All | Entire) << false << QPoint(2, 1) << none << none << "bbb" << 3
                                << QPoint(4, 1);
    QTest::newRow("from caret") << "aaa"
                                << "a"
                                << "b" << All << false << QPoint(2, 1) << none << none << "abb" << 2 << QPoint(4, 1);
    // Only the first "a" ends at or before the caret. The caret still goes after the replacement,
    // not before it as in a backwards find.
    QTest::newRow("from caret backwards")
        << "aaa"
        << "a"
        << "b" << (All | Back) << false << QPoint(2, 1) << none << none << "baa" << 1 << QPoint(2, 1);
    QTest::newRow("lines between matches kept")
        << "a\nx\ny\na"
        << "a"
        << "bb" << (All | Entire) << false << QPoint(1, 1) << none << none << "bb\nx\ny\nbb" << 2 << QPoint(3, 4);
    QTest::newRow("selection only") << "aaaa"
                                    << "a"
                                    << "b" << (All | Sel | Entire) << false << QPoint(4, 1) << QPoint(2, 1)
                                    << QPoint(4, 1) << "abba" << 2 << QPoint(4, 1);
    QTest::newRow("whole words") << "ab cab ab"
                                 << "ab"
                                 << "X" << (All | Entire | Word) << false << QPoint(1, 1) << none << none << "X cab X"
                                 << 2 << QPoint(8, 1);
    QTest::newRow("match case") << "Aa"
                                << "a"
                                << "b" << (All | Entire | Case) << false << QPoint(1, 1) << none << none << "Ab" << 1
                                << QPoint(3, 1);
    // The caret's place is counted after the removals: the second hyphen stood at column 4, but
    // one character before it is gone, so the caret is at 3.
    QTest::newRow("to nothing") << "a-b-c"
                                << "-"
                                << "" << (All | Entire) << false << QPoint(1, 1) << none << none << "abc" << 2
                                << QPoint(3, 1);
    QTest::newRow("nothing to replace") << "abc"
                                        << "x"
                                        << "y" << (All | Entire) << false << QPoint(1, 1) << none << none << "abc" << 0
                                        << QPoint(1, 1);
    QTest::newRow("plain keeps escapes") << "a"
                                         << "a"
                                         << "\\n$1" << (All | Entire) << false << QPoint(1, 1) << none << none
                                         << "\\n$1" << 1 << QPoint(5, 1);
    // Without ssoReplaceAll one match is replaced, and Entire makes it the first of the text
    // although the caret is at column 3.
    QTest::newRow("first match only") << "aaa"
                                      << "a"
                                      << "b" << int(ssoReplace | Entire) << false << QPoint(3, 1) << none << none
                                      << "baa" << 1 << QPoint(2, 1);
    QTest::newRow("regex groups $n and \\n")
        << "k1=v1\nk2=v2"
        << "(\\w+)=(\\w+)"
        << "$2=\\1" << (All | Entire) << true << QPoint(1, 1) << none << none << "v1=k1\nv2=k2" << 2 << QPoint(6, 2);
    QTest::newRow("regex line break and tab")
        << "a,b"
        << ","
        << "\\n\\t" << (All | Entire) << true << QPoint(1, 1) << none << none << "a\n\tb" << 1 << QPoint(2, 2);
    // ${d} gives "5", $$ a single dollar and the doubled backslash a single one, which makes
    // "x5$\" with the caret after its fourth character.
    QTest::newRow("regex named group, dollar, backslash")
        << "x5"
        << "(?<d>\\d)"
        << "${d}$$\\\\" << (All | Entire) << true << QPoint(1, 1) << none << none << "x5$\\" << 1 << QPoint(5, 1);
    // There is no group 12, so the reference is read as $1 followed by a literal "2".
    QTest::newRow("regex $12 with one group")
        << "a"
        << "(a)"
        << "$12" << (All | Entire) << true << QPoint(1, 1) << none << none << "a2" << 1 << QPoint(3, 1);
    QTest::newRow("regex empty match prefixes every line")
        << "a\nb"
        << "^"
        << "> " << (All | Entire) << true << QPoint(1, 1) << none << none << "> a\n> b" << 2 << QPoint(3, 2);
    QTest::newRow("regex whole words with alternatives")
        << "ab abc abcd"
        << "ab|abc"
        << "X" << (All | Entire | Word) << true << QPoint(1, 1) << none << none << "X X abcd" << 2 << QPoint(4, 1);
    // An empty match directly after a non-empty one counts too: "x" is replaced, then the empty
    // places before "a", before "b" and at the end, which makes 4.
    QTest::newRow("regex global like perl")
        << "xab"
        << "x*"
        << "-" << (All | Entire) << true << QPoint(1, 1) << none << none << "--a-b-" << 4 << QPoint(7, 1);
}

void TestTextSearch::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replace);
    QFETCH(int, options);
    QFETCH(bool, regex);
    QFETCH(QPoint, caret);
    QFETCH(QPoint, selBegin);
    QFETCH(QPoint, selEnd);
    QFETCH(QString, result);
    QFETCH(int, count);
    QFETCH(QPoint, caretAfter);

    const Run r = run(text, search, replace, options, regex, caret, selBegin, selEnd);
    QCOMPARE(r.outcome.count, count);
    QCOMPARE(applied(r), result);
    // With no replacement the caret is left unchecked, but the text has already been compared and
    // must be unchanged.
    if (count > 0)
        QCOMPARE(r.outcome.caret, coord(caretAfter));
}

void TestTextSearch::invalidPatternThrowsEngineMessage()
{
    try {
        run("a(b", "a(", "", Entire, true, QPoint(1, 1));
        QFAIL("no error");
    } catch (const Error& e) {
        // The wording comes from the regex engine, so the test asks only that there is some.
        QVERIFY(!e.text().isEmpty());
    }
    // The same text is an ordinary one for the plain engine.
    QCOMPARE(run("a(b", "a(", "", Entire, false, QPoint(1, 1)).outcome.count, 1);
}

// No application object is created, so tests added here can't rely on one, for example for
// widgets.
QTEST_APPLESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"

/*
 * Checks how text becomes fields, filter words, column orders, grid cells and clipboard rows,
 * using only literals and no file on disk. Where a rule has many cases, a _data slot fills a table
 * and Qt Test runs the slot of the same name once for each of its rows. The cell store tests
 * instead run one fixed sequence, because what they check depends on the reads and writes that
 * came before. No state is shared between the slots: each builds its own objects.
 */
#include "partslist/ClipboardText.h"
#include "partslist/FieldSplitter.h"
#include "partslist/PartsFilter.h"
#include "partslist/PartsListReader.h"
#include "partslist/PickUpOrder.h"

#include <QTest>

using namespace ordanex;

// The pure rules of the parts list: field splitting, the filter, the pick-up order and the
// clipboard formats of the grid.
class TestPartsListRules : public QObject {
    Q_OBJECT
private slots:
    void splitsFields_data();
    void splitsFields();
    void filtersLines_data();
    void filtersLines();
    void filterWords_data();
    void filterWords();
    void pickUpColumns_data();
    void pickUpColumns();
    void cellsOfALoadedRowCanBeWritten();
    void cellsReadInAnyOrderKeepTheirRow();
    void copiedTextJoinsByTabAndCrLf();
    void pastedRowsTakeCompleteCrLfLines_data();
    void pastedRowsTakeCompleteCrLfLines();
};

void TestPartsListRules::splitsFields_data()
{
    // Names and types must match the QFETCH lines of splitsFields. Qt looks columns up at run
    // time, so the compiler does not catch a mismatch.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QStringList>("fields");

    const QChar comma(u','), tab(u'\t'), space(u' ');
    // The exception to the count of unquoted lines: n delimiters otherwise give n + 1 fields, but
    // an empty line gives none rather than one empty field.
    QTest::newRow("empty line has no fields") << "" << comma << QStringList{};
    QTest::newRow("plain") << "a,b,c" << comma << QStringList{"a", "b", "c"};
    QTest::newRow("blanks belong to the field") << " a , b " << comma << QStringList{" a ", " b "};
    QTest::newRow("trailing delimiter adds an empty field") << "a,b," << comma << QStringList{"a", "b", ""};
    QTest::newRow("leading delimiter") << ",a" << comma << QStringList{"", "a"};
    QTest::newRow("only delimiters") << ",,," << comma << QStringList{"", "", "", ""};
    QTest::newRow("quoted delimiter") << "1,\"A,B\",C" << comma << QStringList{"1", "A,B", "C"};
    // Inside quotes a doubled quote stands for one: "a""b",c gives a"b and c.
    QTest::newRow("doubled quote") << "\"a\"\"b\",c" << comma << QStringList{"a\"b", "c"};
    QTest::newRow("doubled quote before closing") << "\"a\"\"\"" << comma << QStringList{"a\""};
    QTest::newRow("empty quoted fields") << "\"\",\"\"" << comma << QStringList{"", ""};
    // A quote opens a quoted field only as its first character. Later ones are text and do not
    // hide the comma.
    QTest::newRow("quote inside unquoted is text") << "a\"b,c\"" << comma << QStringList{"a\"b", "c\""};
    QTest::newRow("unclosed quote runs to the end") << "\"ab,cd" << comma << QStringList{"ab,cd"};
    // The last two quotes are read as a pair, so the field is still open when the line ends. The
    // row with a third quote closes it and gives the same a".
    QTest::newRow("unclosed after doubled quote") << "\"a\"\"" << comma << QStringList{"a\""};
    // The closing quote ends the field even without a delimiter, so one comma yields three fields
    // here.
    QTest::newRow("text after closing quote is its own field") << "\"ab\"cd,e" << comma << QStringList{"ab", "cd", "e"};
    // A delimiter straight after the closing quote belongs to that field: one empty field follows,
    // not two.
    QTest::newRow("closing quote then delimiter at end") << "\"ab\"," << comma << QStringList{"ab", ""};
    QTest::newRow("tab file keeps commas") << "x,y\tz" << tab << QStringList{"x,y", "z"};
    // Runs of the delimiter are not merged, not even for spaces. The filter depends on this, see
    // its row with two spaces.
    QTest::newRow("spaces: two make an empty word") << "BOLT  M6" << space << QStringList{"BOLT", "", "M6"};
    QTest::newRow("spaces: quoted phrase") << "\"BOLT M6\" X" << space << QStringList{"BOLT M6", "X"};
    QTest::newRow("japanese") << "ボルト,六角　穴付き" << comma << QStringList{"ボルト", "六角　穴付き"};
}

void TestPartsListRules::splitsFields()
{
    QFETCH(QString, line);
    QFETCH(QChar, delimiter);
    QFETCH(QStringList, fields);
    QCOMPARE(splitFields(line, delimiter), fields);
}

void TestPartsListRules::filtersLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("shown");

    QTest::newRow("no filter") << "Bolt,M6"
                               << "" << true;
    QTest::newRow("words in different fields") << "Bolt,M6"
                                               << "bolt m6" << true;
    QTest::newRow("words in one field") << "Bolt M6,x"
                                        << "m6 bolt" << true;
    QTest::newRow("one word missing") << "Bolt,x"
                                      << "bolt m6" << false;
    // Only ASCII letters are matched without regard to case. Full-width letters must be the same
    // characters in line and filter.
    QTest::newRow("full-width letters are not folded") << "ｂｏｌｔ,M6"
                                                       << "bolt m6" << false;
    QTest::newRow("full-width word matches itself only") << "ｂｏｌｔ,ＢＯＬＴ"
                                                         << "ｂｏｌｔ" << true;
    QTest::newRow("full-width word, other case") << "ＢＯＬＴ"
                                                 << "ｂｏｌｔ" << false;
    // The filter splits into bolt, an empty word and m6. The empty word rejects the line although
    // both others occur in it.
    QTest::newRow("two spaces make an empty word") << "Bolt,M6"
                                                   << "bolt  m6" << false;
    QTest::newRow("outer blanks ignored") << "Bolt,M6"
                                          << "  bolt\t " << true;
    // Quotes keep the blanks in the word, and they are found because the field keeps its blanks
    // too.
    QTest::newRow("field is not trimmed") << " bolt ,x"
                                          << "\" bolt \"" << true;
    // The raw line does contain b,c but words are looked for in one field at a time, here ab and
    // cd.
    QTest::newRow("word must not span fields") << "ab,cd"
                                               << "b,c" << false;
    QTest::newRow("quoted delimiter is field text") << "\"b,c\",x"
                                                    << "b,c" << true;
    // Line and filter both go through the unquoting, so a"b is looked for in a"b.
    QTest::newRow("word with quote finds the unquoted value") << "\"a\"\"b\",x"
                                                              << "\"a\"\"b\"" << true;
    // This word does not start with a quote, so its two quotes stay two, while the field holds
    // only one.
    QTest::newRow("raw quotes are not the value") << "\"a\"\"b\",x"
                                                  << "a\"\"b" << false;
    QTest::newRow("quote word spanning two fields") << "a\"\",y"
                                                    << "a\"\"y" << false;
    QTest::newRow("japanese substring") << "P-1,六角ボルト,SUS"
                                        << "ボルト sus" << true;
    // A line with nothing but blank fields is hidden even without a filter.
    QTest::newRow("blank fields are not shown") << " ,\t, "
                                                << "" << false;
    QTest::newRow("empty quoted fields are blank") << "\"\",\"\""
                                                   << "" << false;
    QTest::newRow("empty line") << ""
                                << "" << false;
    // The word is one blank and does occur in the fields, but the rule for blank lines wins.
    QTest::newRow("blank line even when the word is a blank") << " , "
                                                              << "\" \"" << false;
    QTest::newRow("ideographic space is not blank") << "\u3000,,"
                                                    << "" << true;
}

void TestPartsListRules::filtersLines()
{
    QFETCH(QString, line);
    QFETCH(QString, filter);
    QFETCH(bool, shown);
    PartsFilter f(filter);
    // The comma divides the line only. The filter text is divided at spaces, whatever delimiter
    // the list uses.
    QCOMPARE(f.accepts(line, QChar(u',')), shown);
}

void TestPartsListRules::filterWords_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << " \t " << QStringList{};
    // The outer blanks go before the split, otherwise they would make empty words at both ends.
    QTest::newRow("upper-cased ascii only") << " bolt ｂ m6 " << QStringList{"BOLT", "ｂ", "M6"};
    QTest::newRow("quoted phrase") << "\"hex bolt\" m6" << QStringList{"HEX BOLT", "M6"};
    QTest::newRow("ideographic space is no separator") << "a\u3000b" << QStringList{"A\u3000B"};
}

void TestPartsListRules::filterWords()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, words);
    QCOMPARE(PartsFilter(filter).words(), words);
}

void TestPartsListRules::pickUpColumns_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<int>>("columns");

    // A grid with 4 data columns.
    QTest::newRow("commas") << "2,3,4" << QList<int>{2, 3, 4};
    QTest::newRow("blanks") << "4 2" << QList<int>{4, 2};
    // An empty piece is not skipped: it counts as column 1, so the number of columns picked stays
    // the number of pieces.
    QTest::newRow("empty piece is column 1") << "2,,3" << QList<int>{2, 1, 3};
    QTest::newRow("trailing comma") << "3," << QList<int>{3, 1};
    // The blank after the comma belongs to the separator, so there are two pieces, an empty one
    // and 2.
    QTest::newRow("leading comma and blank") << ", 2" << QList<int>{1, 2};
    QTest::newRow("commas only") << ",," << QList<int>{1, 1, 1};
    QTest::newRow("not a number") << "x" << QList<int>{1};
    QTest::newRow("decimal fraction is not an integer") << "2,1.5" << QList<int>{2, 1};
    QTest::newRow("row number") << "0" << QList<int>{0};
    // The range is not checked here: 9, 0 and -1 come through as given, so callers must expect
    // numbers outside the data columns.
    QTest::newRow("beyond the grid") << "9" << QList<int>{9};
    // An empty or blank order means the data columns 1 to 4, unlike a lone comma, which would be
    // made of empty pieces.
    QTest::newRow("empty order: every data column") << "" << QList<int>{1, 2, 3, 4};
    QTest::newRow("blank order: every data column") << "  \t" << QList<int>{1, 2, 3, 4};
    QTest::newRow("blank after comma") << "2, 3" << QList<int>{2, 3};
    QTest::newRow("blank before comma") << "2 ,3" << QList<int>{2, 3};
    QTest::newRow("blanks inside a piece") << "2 3,4" << QList<int>{2, 3, 4};
    QTest::newRow("runs of blanks and tabs") << "  2 \t  3  " << QList<int>{2, 3};
    QTest::newRow("repeated column") << "2 2" << QList<int>{2, 2};
    QTest::newRow("signs") << "+3 -1" << QList<int>{3, -1};
    // Both prefixes mark hexadecimal, and the case of the x does not matter: $A is 10, 0x10 is 16,
    // 0X1f is 31.
    QTest::newRow("hexadecimal") << "$A,0x10,0X1f" << QList<int>{10, 16, 31};
    QTest::newRow("full-width digits are no number") << "２" << QList<int>{1};
}

void TestPartsListRules::pickUpColumns()
{
    QFETCH(QString, order);
    QFETCH(QList<int>, columns);
    // The qualifier is needed because the plain name would find the test slot. The 5 counts the
    // row number column 0 along with the 4 data columns.
    QCOMPARE(ordanex::pickUpColumns(order, 5), columns);
}

void TestPartsListRules::cellsOfALoadedRowCanBeWritten()
{
    std::optional<PartsListContent> content = parsePartsList(u"a,\"b\"\"c\",d\ne,f", u"");
    // QVERIFY leaves the slot on failure, so the empty optional is not dereferenced below.
    QVERIFY(content);
    CellStore& cells = content->cells;
    // The column comes first, then the row, both from 1 for data.
    QCOMPARE(cells.cell(2, 1), QString("b\"c"));
    cells.setCell(2, 1, "X");
    // Row 2 was loaded with two fields. Writing column 5 must widen it and leave the columns
    // between empty.
    cells.setCell(5, 2, "far");
    cells.setCell(1, 4, "below");
    QCOMPARE(cells.cell(1, 1), QString("a"));
    QCOMPARE(cells.cell(2, 1), QString("X"));
    QCOMPARE(cells.cell(3, 1), QString("d"));
    QCOMPARE(cells.cell(1, 2), QString("e"));
    QCOMPARE(cells.cell(2, 2), QString("f"));
    QCOMPARE(cells.cell(4, 2), QString());
    QCOMPARE(cells.cell(5, 2), QString("far"));
    QCOMPARE(cells.cell(1, 3), QString());
    QCOMPARE(cells.cell(1, 4), QString("below"));
    // Five for a highest written row of 4, which fits a count that includes row 0.
    QCOMPARE(cells.storedRows(), 5);
    // Column 0 answers with the row number, though nothing was written there.
    QCOMPARE(cells.cell(1, 0), QString("1"));
}

void TestPartsListRules::cellsReadInAnyOrderKeepTheirRow()
{
    // A row's line is split again when its cells are read: reads that jump between rows, and
    // writes between reads, must never see another row's fields.
    std::optional<PartsListContent> content = parsePartsList(u"a,b\n\"x\"\"y\",z,w\nc,d\n", u"");
    QVERIFY(content);
    CellStore& cells = content->cells;
    // The order jumps between rows, with one pair of reads in the same row. Column 3 of rows 1 and
    // 3 lies past their two fields and reads as empty.
    const QList<std::tuple<int, int, QString>> reads{{2, 3, "d"},    {1, 1, "a"}, {3, 2, "w"}, {2, 1, "b"},
                                                     {1, 2, "x\"y"}, {3, 3, ""},  {1, 3, "c"}, {3, 1, ""}};
    for (const auto& [col, row, text] : reads)
        QCOMPARE(cells.cell(col, row), text);
    QCOMPARE(cells.dataCell(1, 3), u"c");
    cells.setCell(2, 3, "new");
    QCOMPARE(cells.cell(2, 3), QString("new"));
    QCOMPARE(cells.cell(1, 3), QString("c"));
    // The copy must carry both kinds of cell: b from the loaded text and new from the later write.
    const CellStore copy = cells;
    QCOMPARE(copy.cell(2, 1), QString("b"));
    QCOMPARE(copy.cell(2, 3), QString("new"));
}

void TestPartsListRules::copiedTextJoinsByTabAndCrLf()
{
    CellStore cells;
    cells.setCell(1, 1, "a");
    cells.setCell(2, 1, "b");
    cells.setCell(2, 2, "d");
    // Cell (1, 2) was not set and counts as an empty field, hence the leading tab. The last row
    // gets its CR LF too.
    QCOMPARE(copiedText(cells, GridRect{1, 1, 2, 2}), QString("a\tb\r\n\td\r\n"));
    QCOMPARE(copiedText(cells, GridRect{2, 2, 2, 2}), QString("d\r\n"));
}

void TestPartsListRules::pastedRowsTakeCompleteCrLfLines_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("lfEndsLines");
    QTest::addColumn<QList<QStringList>>("rows");

    QTest::newRow("two lines") << "a\tb\r\nc\r\n" << false << QList<QStringList>{{"a", "b"}, {"c"}};
    // Text after the last line end is ignored. Output of copiedText ends in CR LF and so loses
    // nothing.
    QTest::newRow("last piece without CR LF is dropped") << "a\tb\r\nc" << false << QList<QStringList>{{"a", "b"}};
    QTest::newRow("no CR LF at all") << "a\tb" << false << QList<QStringList>{};
    QTest::newRow("empty fields count") << "a\t\tb\t\r\n" << false << QList<QStringList>{{"a", "", "b", ""}};
    // One row with one empty field, where splitFields gives no field for an empty line.
    QTest::newRow("empty line") << "\r\n" << false << QList<QStringList>{{""}};
    QTest::newRow("lone LF and CR are text") << "a\nb\rc\r\n" << false << QList<QStringList>{{"a\nb\rc"}};
    // Quotes are plain text here, so the tab between them still divides the cells.
    QTest::newRow("no quoting") << "\"a\tb\"\r\n" << false << QList<QStringList>{{"\"a", "b\""}};

    QTest::newRow("LF lines") << "a\tb\nc\n" << true << QList<QStringList>{{"a", "b"}, {"c"}};
    // The CR before an LF is part of the line end and not of the cell. The last LF ends an empty
    // line.
    QTest::newRow("CR LF and LF mixed") << "a\r\nb\n\n" << true << QList<QStringList>{{"a"}, {"b"}, {""}};
    QTest::newRow("LF: last piece without a line end is dropped") << "a\nb" << true << QList<QStringList>{{"a"}};
    QTest::newRow("LF: a lone CR is text") << "a\rb\n\r" << true << QList<QStringList>{{"a\rb"}};
}

void TestPartsListRules::pastedRowsTakeCompleteCrLfLines()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, lfEndsLines);
    QFETCH(QList<QStringList>, rows);
    QCOMPARE(pastedRows(clipboard, lfEndsLines ? ClipboardLineEnds::CrLfOrLf : ClipboardLineEnds::CrLf), rows);
}

// The main made here uses QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPartsListRules)
#include "tst_partslistrules.moc"

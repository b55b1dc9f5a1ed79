/*
 * Checks how a parts-list file becomes the content of a PartsGrid. Each test writes small files
 * into a temporary directory and loads them, either with loadFile(), which finishes on the grid's
 * own thread, or with reloadFile() and reloadFileOnceShown(), which return while the load is
 * pending and need waitForLoaded() or a running event loop. One test compares readPartsList(),
 * which reads in pieces, with parsePartsList() on the whole text, and another compares
 * TextWidthMeter with QFontMetrics. Row 0 and column 0 of the grid hold the numbers, so RowCount()
 * and ColCount() are one more than the rows and data columns shown.
 */
#include "MessageRecorder.h"

#include "common/Error.h"
#include "common/TextFile.h"
#include "partslist/PartsGrid.h"
#include "partslist/PartsListReader.h"
#include "partslist/TextWidthMeter.h"

#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ordanex;

// Loading a parts-list file into the grid: encodings, delimiter and columns, the filter,
// renumbering, failures that keep the grid, and the column widths.
class TestPartsListLoad : public QObject {
    Q_OBJECT
private slots:
    void init();
    void tabFileTakesColumnsFromLineOne();
    void decodesMarkedAndLegacyFiles_data();
    void decodesMarkedAndLegacyFiles();
    void filterRenumbersShownLines();
    void filteredReadAgreesWithTheWholeText_data();
    void filteredReadAgreesWithTheWholeText();
    void noShownLineLeavesOneEmptyRow();
    void emptyFirstLineLeavesOnlyTheNumberColumn();
    void unreadableFileKeepsTheGrid();
    void emptyFileChangesNothing();
    void earlierTextsNeverReappear();
    void loadKeepsTheCurrentCellInsideTheGrid();
    void columnWidthsFitTheWidestText();
    void reloadSwapsInTheCompleteList();
    void newerReloadTakesThePlaceOfARunningOne();
    void reloadOnceShownWaitsForThePaint();
    void reloadErrorReachesTheErrorBox();
    void inputDuringALoadActsOnTheNewList();
    void widthMeterAgreesWithFontMetrics_data();
    void widthMeterAgreesWithFontMetrics();

private:
    // Writes a fixture into the temporary directory and returns its path. Using a name again
    // replaces the earlier file.
    QString write(const QString& name, const QByteArray& bytes);
    QStringList row(const PartsGrid& grid, int r) const;

    std::unique_ptr<QTemporaryDir> dir_;
};

// Replacing dir_ deletes the directory of the test before, with its files, so there is no
// cleanup() and no test sees another's fixtures.
void TestPartsListLoad::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QString TestPartsListLoad::write(const QString& name, const QByteArray& bytes)
{
    const QString path = dir_->filePath(name);
    QFile f(path);
    // A short write counts as a failure too. qFatal() ends the program, since QVERIFY returns
    // without a value and cannot be used in a function that returns a path.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

// Columns 0..ColCount-1 of a row.
QStringList TestPartsListLoad::row(const PartsGrid& grid, int r) const
{
    QStringList out;
    // Fields beyond the grid are left out; tests read those with Cells().
    for (int c = 0; c < grid.ColCount(); ++c)
        out << grid.Cells(c, r);
    return out;
}

// Line one contains a tab, so tabs separate the fields of the whole file and "x,y" stays one
// field. Its two fields give ColCount 3 with the number column. The lines end with CR LF, CR and
// LF in turn, and all three endings must be recognised to reach RowCount 4.
void TestPartsListLoad::tabFileTakesColumnsFromLineOne()
{
    PartsGrid grid;
    grid.loadFile(write("t.csv", "a\tb\r\nx,y\rc\td\te\n"), u"");
    QCOMPARE(grid.ColCount(), 3);
    QCOMPARE(grid.RowCount(), 4);
    QCOMPARE(row(grid, 0), (QStringList{"", "1", "2"}));
    QCOMPARE(row(grid, 1), (QStringList{"1", "a", "b"}));
    // A line shorter than the first is filled up with empty cells.
    QCOMPARE(row(grid, 2), (QStringList{"2", "x,y", ""}));
    QCOMPARE(row(grid, 3), (QStringList{"3", "c", "d"}));
    // A field beyond the grid is not shown but is read by its number.
    QCOMPARE(grid.Cells(3, 3), QString("e"));
    QCOMPARE(grid.Cells(4, 3), QString());
    // The model leaves out the number column, which the view shows as its vertical header.
    QCOMPARE(grid.partsModel()->columnCount(), 2);
}

// One text in four encodings, which must all load alike. The quoted field contains the delimiter,
// so the quotes must keep it from being split in two.
void TestPartsListLoad::decodesMarkedAndLegacyFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QString text = QStringLiteral("部品,ボルト\r\nＭ６,\"六角,穴付き\"\r\n");
    QTest::newRow("shift_jis without mark") << encodeText(text, TextEncoding::Legacy, false);
    QTest::newRow("utf-8 with mark") << encodeText(text, TextEncoding::Utf8, true);
    QTest::newRow("utf-16le with mark") << encodeText(text, TextEncoding::Utf16LE, true);
    QTest::newRow("utf-16be with mark") << encodeText(text, TextEncoding::Utf16BE, true);
}

void TestPartsListLoad::decodesMarkedAndLegacyFiles()
{
    QFETCH(QByteArray, bytes);
    PartsGrid grid;
    grid.loadFile(write("j.csv", bytes), u"");
    QCOMPARE(row(grid, 1), (QStringList{"1", "部品", "ボルト"}));
    QCOMPARE(row(grid, 2), (QStringList{"2", "Ｍ６", "六角,穴付き"}));
    QCOMPARE(grid.RowCount(), 3);
}

// The filter is split into the words bolt and m6; a line is shown when it has both, in any order
// and in either letter case. "2,Nut M6" lacks bolt and "3,bolt" lacks m6. The full-width ｂｏｌｔ does
// not count as bolt. Three lines remain and are numbered 1 to 3, whatever their place in the file.
void TestPartsListLoad::filterRenumbersShownLines()
{
    // Line 1 is filtered out yet sets two data columns; line 6 matches only by a hidden field.
    const QByteArray file = "id,name\n"
                            "1,Bolt M6\n"
                            "2,Nut M6\n"
                            "3,bolt\n"
                            "4,Washer,m6 bolt\n"
                            "5,Bolt,M8\n"
                            "6,BOLT-M6\n"
                            "7,ｂｏｌｔ M6\n"
                            ",\n"
                            "8,m6\n";
    PartsGrid grid;
    grid.loadFile(write("f.csv", file), u"  bolt m6 ");
    QCOMPARE(grid.ColCount(), 3);
    QCOMPARE(grid.RowCount(), 4);
    QCOMPARE(row(grid, 1), (QStringList{"1", "1", "Bolt M6"}));
    QCOMPARE(row(grid, 2), (QStringList{"2", "4", "Washer"}));
    QCOMPARE(grid.Cells(3, 2), QString("m6 bolt"));
    QCOMPARE(row(grid, 3), (QStringList{"3", "6", "BOLT-M6"}));

    grid.loadFile(write("f.csv", file), u"");
    // Ten lines, of which "," has only empty fields: nine rows and the number row make 10.
    QCOMPARE(grid.RowCount(), 10); // the blank line is never shown
    QCOMPARE(row(grid, 9), (QStringList{"9", "8", "m6"}));
}

// A filtered read drops lines before decoding them; what it shows must not differ from
// filtering the whole decoded text.
void TestPartsListLoad::filteredReadAgreesWithTheWholeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("filter");

    // Mixes CR LF, LF and CR, quoted fields, words spread over two fields and a last line without
    // a break. In Shift_JIS the second byte of both ソ and 表 is that of a backslash, so a scan by
    // bytes must not take it for a character.
    const QString text = QStringLiteral("品名,材質\r\nボルト,SUS304 M4\nナット,ss400\rアイ,m4\r\n"
                                        "\"sus304\",\"M4\"\r\nx,sus304,m4\n,\nソ表,sus304 m4");
    // Without a filter the whole file is decoded, piece by piece but for UTF-16.
    QTest::newRow("legacy, no filter") << encodeText(text, TextEncoding::Legacy, false) << "";
    QTest::newRow("utf-8, no filter") << encodeText(text, TextEncoding::Utf8, true) << "";
    QTest::newRow("utf-16, no filter") << encodeText(text, TextEncoding::Utf16BE, true) << "";
    QTest::newRow("legacy, two words") << encodeText(text, TextEncoding::Legacy, false) << "sus304 m4";
    QTest::newRow("utf-8, two words") << encodeText(text, TextEncoding::Utf8, true) << "sus304 m4";
    QTest::newRow("utf-16, two words") << encodeText(text, TextEncoding::Utf16LE, true) << "sus304 m4";
    // A kana's second byte reads as an ASCII letter: the byte scan keeps the line, the fields drop it.
    QTest::newRow("trail byte like a letter") << encodeText(text, TextEncoding::Legacy, false) << "A";
    QTest::newRow("word across a delimiter") << encodeText(text, TextEncoding::Legacy, false) << "\"sus304,m4\"";
    QTest::newRow("a word not in ASCII") << encodeText(text, TextEncoding::Legacy, false) << "ボルト m4";
    QTest::newRow("the first line shown") << encodeText(text, TextEncoding::Legacy, false) << "品名";
    QTest::newRow("the first line only") << encodeText(text, TextEncoding::Utf8, false) << "材質";
    QTest::newRow("nothing shown") << encodeText(text, TextEncoding::Legacy, false) << "zzz";
    // The two blanks enclose an empty word, which matches nothing, so no line may be shown
    // although some contain both other words.
    QTest::newRow("an empty word") << encodeText(text, TextEncoding::Legacy, false) << "m4  sus304";
    QTest::newRow("only a first line") << QByteArray("a,b") << "c";
    // The file ends with a lone CR, where a reader has to look for an LF that does not come.
    QTest::newRow("break at the very end") << QByteArray("a,b\rc,M4\r") << "m4";
    QTest::newRow("the first line by an ASCII word") << QByteArray("m4,x\r\ny,z\r\nM4,w") << "m4";
    // Lines with only sus304 or only m4 stand before those with both, so finding the longer word
    // is not enough to keep a line.
    QTest::newRow("the longest word in other lines")
        << QByteArray("a,b\nsus304,x\nm4,y\nsus304 m4,z\nm4,sus304\n") << "m4 sus304";
    // Breaks of each kind at every place of an eight-byte word.
    QByteArray breaks = "h,i\r\n";
    // The run of x is i % 11 long, so within the first 33 lines each length from 0 to 10 meets
    // each of the three breaks. Every fifth line ends in y and must be dropped. For i = 1 the line
    // is "x,m4" with a CR, for i = 3 "xxx,m4" with CR LF.
    for (int i = 1; i <= 40; ++i)
        breaks += QByteArray(i % 11, 'x') + (i % 5 ? ",m4" : ",y") + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n");
    QTest::newRow("CR LF, lone CR and LF everywhere") << breaks << "m4";
    // The text already ends with a CR, since 40 % 3 is 1; one more makes an empty line at the end.
    QTest::newRow("lone CR at the very end") << breaks + "\r"
                                             << "m4";
    // The second line has m4 twice but no sus, so counting two hits must not pass for finding two
    // words.
    QTest::newRow("one word twice, the other word once") << QByteArray("a,b\nM4x,M4\nsus,M4,m4\n") << "m4 sus";
}

// The reference is the whole file decoded at once and then filtered by parsePartsList(). The data
// rows carry no expected cells, so a new case needs only its bytes and a filter.
void TestPartsListLoad::filteredReadAgreesWithTheWholeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, filter);
    const QString path = write("r.csv", bytes);
    const std::optional<PartsListContent> whole = parsePartsList(decodeWithBom(bytes).text, filter);
    QVERIFY(whole);
    // The file is read in pieces: pieces of one byte put a piece's edge at every place.
    const std::atomic_bool never{false};
    // One byte splits every multi-byte character and every CR LF, 5 and 64 put the edges
    // elsewhere, and 256 KiB takes each of these fixtures in one piece.
    for (const qsizetype pieceSize : {1, 5, 64, 256 * 1024}) {
        const std::optional<PartsListContent> read = readPartsList(path, filter, never, pieceSize);
        QVERIFY(read);
        QCOMPARE(read->rowCount, whole->rowCount);
        QCOMPARE(read->colCount, whole->colCount);
        QCOMPARE(read->cells.numberedRows(), whole->cells.numberedRows());
        // Both bounds are inclusive, so the row at rowCount and the column at colCount are
        // compared as well.
        for (int r = 0; r <= whole->rowCount; ++r)
            for (int c = 0; c <= whole->colCount; ++c)
                QCOMPARE(read->cells.cell(c, r), whole->cells.cell(c, r));
    }
}

// A filter without a match still leaves row 1, numbered but empty, and the three columns that line
// one sets. With two blanks "a  b" contains an empty word, so even the line holding both a and b
// is not shown.
void TestPartsListLoad::noShownLineLeavesOneEmptyRow()
{
    PartsGrid grid;
    const QString path = write("n.csv", "a,b,c\nd,e,f\n");
    grid.loadFile(path, u"zzz");
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(grid.ColCount(), 4);
    QCOMPARE(row(grid, 1), (QStringList{"1", "", "", ""}));

    grid.loadFile(path, u"a  b"); // an empty word matches nothing
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(row(grid, 1), (QStringList{"1", "", "", ""}));
}

// An empty line one sets no data columns, so only the number column is left. The line itself is
// not shown and "a,b" becomes row 1; its text can still be read by number although the view has no
// column for it.
void TestPartsListLoad::emptyFirstLineLeavesOnlyTheNumberColumn()
{
    PartsGrid grid;
    grid.loadFile(write("e.csv", "\r\na,b\r\n"), u"");
    QCOMPARE(grid.ColCount(), 1);
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(grid.partsModel()->columnCount(), 0);
    QCOMPARE(grid.Cells(1, 1), QString("a"));
}

void TestPartsListLoad::unreadableFileKeepsTheGrid()
{
    PartsGrid grid;
    grid.loadFile(write("ok.csv", "a,b\nc,d\n"), u"");
    // The edit exists nowhere on disk, so finding it afterwards proves that the grid kept its
    // content and did not read the old file again.
    grid.setCells(2, 2, "edited");
    const QString missing = dir_->filePath("missing.csv");
    try {
        grid.loadFile(missing, u"");
        QFAIL("a missing file must raise an error");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains("missing.csv"), qPrintable(e.text()));
    }
    QCOMPARE(grid.RowCount(), 3);
    QCOMPARE(row(grid, 2), (QStringList{"2", "c", "edited"}));
    // With updates left off after the exception, the grid would no longer repaint.
    QVERIFY(grid.updatesEnabled());
}

// A file with no bytes and one with nothing but the UTF-8 mark are treated alike: no error, and
// the list loaded before stays.
void TestPartsListLoad::emptyFileChangesNothing()
{
    PartsGrid grid;
    grid.loadFile(write("ok.csv", "a,b\n"), u"");
    grid.loadFile(write("empty.csv", ""), u"");
    grid.loadFile(write("mark.csv", "\xEF\xBB\xBF"), u"");
    QCOMPARE(grid.ColCount(), 3);
    QCOMPARE(row(grid, 1), (QStringList{"1", "a", "b"}));
    QVERIFY(grid.updatesEnabled());
}

void TestPartsListLoad::earlierTextsNeverReappear()
{
    PartsGrid grid;
    grid.loadFile(write("long.csv", "a,b,c,d,e\nf,g,h,i,j\n"), u"");
    grid.setCells(1, 1, "edited");
    // Row 7 lies below the two data rows, so the text is stored outside the shown grid. A load has
    // to discard such cells too, not just overwrite the visible ones.
    grid.setCells(2, 7, "pasted below");
    // Now a short line follows the first: nothing of the earlier file or line shows through.
    grid.loadFile(write("short.csv", "x,y,z,w\nq\n"), u"");
    QCOMPARE(row(grid, 1), (QStringList{"1", "x", "y", "z", "w"}));
    QCOMPARE(row(grid, 2), (QStringList{"2", "q", "", "", ""}));
    // Column 5 held e and j in the first file and now lies beyond the four data columns, where a
    // leftover would be easy to miss.
    QCOMPARE(grid.Cells(5, 1), QString());
    QCOMPARE(grid.Cells(5, 2), QString());
    QCOMPARE(grid.Cells(2, 7), QString());
}

// The second load leaves one row, so the current cell moves from row 3 to row 1, while column 3
// still exists and is kept. The selection follows as a single cell.
void TestPartsListLoad::loadKeepsTheCurrentCellInsideTheGrid()
{
    PartsGrid grid;
    grid.loadFile(write("a.csv", "a,b,c\nd,e,f\ng,h,i\n"), u"");
    grid.moveCurrentCell(3, 3);
    grid.loadFile(write("a.csv", "a,b,c\nd,e,f\ng,h,i\n"), u"d");
    QCOMPARE(grid.Col(), 3);
    QCOMPARE(grid.Row(), 1);
    QCOMPARE(grid.Selection(), (GridRect{3, 1, 3, 1}));
}

void TestPartsListLoad::columnWidthsFitTheWidestText()
{
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("P-%1,,六角穴付きボルト%2").arg(i).arg(i % 7 ? "" : "（ステンレス）");
    PartsGrid grid;
    grid.loadFile(write("w.csv", lines.join("\n").toUtf8().prepend("\xEF\xBB\xBF")), u"");

    const QFontMetrics fm(grid.font());
    for (int c = 0; c < grid.ColCount(); ++c) {
        int widest = 0;
        // Starts at row 0 because the column numbers count as texts too. In the empty column 2 the
        // heading is the only one.
        for (int r = 0; r < grid.RowCount(); ++r)
            widest = std::max(widest, fm.horizontalAdvance(grid.Cells(c, r)));
        // Forty pixels are added to the widest text; as no width is negative, the result never
        // falls below 40.
        QCOMPARE(grid.ColWidths(c), std::max(20, widest + 40));
        QVERIFY(grid.ColWidths(c) >= 40);
    }
    // ColCount() is 4 here, so column 4 is the first one past the grid and has the default width.
    QCOMPARE(grid.ColWidths(4), 64); // beyond the grid
    // The view counts data columns from 0, so its column 2 is grid column 3; grid column 0 is the
    // vertical header.
    QCOMPARE(grid.columnWidth(2), grid.ColWidths(3));
    QCOMPARE(grid.verticalHeader()->width(), grid.ColWidths(0));
}

// reloadFile() returns at once and the new list replaces the old one in a single step. The filter
// word is in all 3000 lines, so nothing is dropped and row 3000 is the last line of the file.
void TestPartsListLoad::reloadSwapsInTheCompleteList()
{
    QStringList lines;
    for (int i = 1; i <= 3000; ++i)
        lines << QStringLiteral("P-%1,六角ボルト%2,SUS304").arg(i).arg(i % 9 ? "" : "（ステンレス）");
    const QString path = write("big.csv", lines.join("\r\n").toUtf8().prepend("\xEF\xBB\xBF"));
    PartsGrid grid;
    grid.loadFile(write("small.csv", "a,b\n"), u"");
    QSignalSpy loaded(&grid, &PartsGrid::loaded);

    grid.reloadFile(path, u"ボルト");
    // Until the new list is complete, the grid shows the old one.
    QVERIFY(grid.isLoading());
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(row(grid, 1), (QStringList{"1", "a", "b"}));
    QVERIFY(grid.waitForLoaded());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(grid.RowCount(), 3001);
    QCOMPARE(row(grid, 3000), (QStringList{"3000", "P-3000", "六角ボルト", "SUS304"}));
    QVERIFY(grid.updatesEnabled());

    // The loader thread measures as the grid's own thread does.
    PartsGrid same;
    same.loadFile(path, u"ボルト");
    for (int c = 0; c < grid.ColCount(); ++c)
        QCOMPARE(grid.ColWidths(c), same.ColWidths(c));
}

void TestPartsListLoad::newerReloadTakesThePlaceOfARunningOne()
{
    QStringList lines;
    // Long enough that the first load is unlikely to be done when the second one starts.
    for (int i = 1; i <= 20000; ++i)
        lines << QStringLiteral("P-%1,old").arg(i);
    const QString older = write("older.csv", lines.join("\n").toUtf8());
    PartsGrid grid;
    QSignalSpy loaded(&grid, &PartsGrid::loaded);

    grid.reloadFile(older, u"");
    grid.reloadFile(write("newer.csv", "new,list\n"), u"");
    QVERIFY(grid.waitForLoaded());
    // Two reloads but one signal: the replaced load must not report itself, or a listener would
    // act on a list that never shows.
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(row(grid, 1), (QStringList{"1", "new", "list"}));

    // A reload cut short by a load on the grid's own thread never shows either.
    grid.reloadFile(older, u"");
    grid.loadFile(write("now.csv", "now\n"), u"");
    QVERIFY(!grid.isLoading());
    grid.reloadFile(write("last.csv", "last\n"), u"");
    QVERIFY(grid.waitForLoaded());
    // Goes up by one for last.csv alone. Neither the reload that was cut short nor loadFile()
    // sends the signal.
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(row(grid, 1), (QStringList{"1", "last"}));
}

// A load that waits for the first paint already counts as loading, so isLoading() is true although
// the file has not been touched. The 50 ms let events run and show that nothing but the paint sets
// it off.
void TestPartsListLoad::reloadOnceShownWaitsForThePaint()
{
    const QString list = write("list.csv", "a,b\n");
    PartsGrid grid;
    grid.reloadFileOnceShown(list, u"");
    QVERIFY(grid.isLoading());
    QTest::qWait(50);
    QCOMPARE(grid.RowCount(), 2); // nothing read while the grid never painted
    QCOMPARE(grid.Cells(1, 1), QString());
    grid.show();
    QVERIFY(grid.waitForLoaded());
    QCOMPARE(row(grid, 1), (QStringList{"1", "a", "b"}));

    // A newer load drops the waiting one; a hidden grid loads after a second at the latest.
    PartsGrid hidden;
    hidden.reloadFileOnceShown(write("older.csv", "old\n"), u"");
    hidden.reloadFileOnceShown(list, u"");
    QVERIFY(hidden.waitForLoaded());
    QCOMPARE(row(hidden, 1), (QStringList{"1", "a", "b"}));
    // This request is still waiting when loadFile() finishes on the spot, and must be dropped with
    // it.
    hidden.reloadFileOnceShown(write("older.csv", "old\n"), u"");
    hidden.loadFile(list, u"");
    QVERIFY(!hidden.isLoading());
    // Longer than the one second after which a hidden grid loads anyway, so a request left over
    // would have put "old" into row 1 by now.
    QTest::qWait(1200);
    QCOMPARE(row(hidden, 1), (QStringList{"1", "a", "b"}));
}

// loadFile() throws to its caller, but an error during a reload has no caller left to catch it and
// goes to the message box instead. The load still counts as finished: waitForLoaded() returns
// true, loaded is sent once and the old list stays.
void TestPartsListLoad::reloadErrorReachesTheErrorBox()
{
    MessageRecorder messages;
    PartsGrid grid;
    grid.loadFile(write("ok.csv", "a,b\nc,d\n"), u"");
    QSignalSpy loaded(&grid, &PartsGrid::loaded);

    grid.reloadFile(dir_->filePath("missing.csv"), u"");
    QVERIFY(grid.waitForLoaded());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(messages.errors().size(), 1);
    QVERIFY2(messages.errors().first().contains("missing.csv"), qPrintable(messages.errors().first()));
    QCOMPARE(row(grid, 2), (QStringList{"2", "c", "d"}));
    QVERIFY(grid.updatesEnabled());
}

// While a list loads, the grid still shows the old one but acts on nothing of it: a click,
// typing and an operation wait for the new list, in the order they came, and then act on it.
void TestPartsListLoad::inputDuringALoadActsOnTheNewList()
{
    PartsGrid grid;
    grid.loadFile(write("old.csv", "old1,old2\nold3,old4\n"), u"");
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    // Taken before the reload, as a user would aim at the old list. It is cell (2, 2), which
    // exists in both lists.
    const QRect cell = grid.visualRect(grid.partsModel()->index(1, 1));
    QStringList seen;

    // The result cannot come in before the event loop runs: until then the load is under way.
    grid.reloadFile(write("new.csv", "new1,new2\nnew3,new4\n"), u"");
    grid.afterLoad([&] { seen << grid.Cells(1, 1); });
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(&grid, "typed");
    // Queued behind the click and the typing, so by the time it runs the editor is open on (2, 2).
    // It commits the editor itself and then reads "typed".
    grid.afterLoad([&] {
        grid.commitOpenEditor();
        seen << grid.Cells(grid.Col(), grid.Row());
    });
    QVERIFY(grid.isLoading());
    QVERIFY(!grid.isEditingCell());
    QCOMPARE(row(grid, 2), (QStringList{"2", "old3", "old4"}));
    QVERIFY(seen.isEmpty());

    QVERIFY(grid.waitForLoaded());
    // The first operation ran before the click and read new1, the second ran after the typing:
    // input and operations share one order.
    QCOMPARE(seen, (QStringList{"new1", "typed"}));
    QCOMPARE(row(grid, 1), (QStringList{"1", "new1", "new2"}));
    QCOMPARE(row(grid, 2), (QStringList{"2", "new3", "typed"}));

    // Once no load runs, an operation acts at once.
    grid.afterLoad([&] { seen << grid.Cells(1, 2); });
    // No event loop has run since the call, so the third entry shows that the operation was
    // carried out directly.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.last(), "new3");
}

// The texts are chosen so that adding up the widths of single characters can go wrong: combining
// marks, a surrogate pair, joined Arabic letters, a tab, and pairs such as AV and To that a font
// may kern.
void TestPartsListLoad::widthMeterAgreesWithFontMetrics_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");

    const QString grid = PartsGrid::gridFont().families().first();
    QTest::newRow("grid: ascii") << grid << "P-1234 M6x20";
    QTest::newRow("grid: japanese") << grid << "六角穴付きボルト（ステンレス）、ナット";
    QTest::newRow("grid: full and half width") << grid << "ＡＢＣ１２３ｱｲｳﾞ";
    QTest::newRow("grid: tab") << grid << "a\tb";
    QTest::newRow("grid: combining mark") << grid << "e\u0301\u3099か\u3099";
    QTest::newRow("grid: surrogate pair") << grid << "x\U0001F600y";
    QTest::newRow("grid: arabic") << grid << "\u0633\u0644\u0627\u0645";
    QTest::newRow("grid: symbols") << grid << "φ10±0.1°×①→";
    QTest::newRow("kerned: pairs") << "DejaVu Sans"
                                   << "AVATAR To Wa Yo";
    QTest::newRow("kerned: japanese") << "DejaVu Sans"
                                      << "ボルト To";
}

// QFontMetrics gives the reference width. The meter is new for each data row, so the first call
// has to measure and cannot profit from an earlier text.
void TestPartsListLoad::widthMeterAgreesWithFontMetrics()
{
    QFETCH(QString, family);
    QFETCH(QString, text);
    QFont font = PartsGrid::gridFont();
    // For the rows that name another font only the family is exchanged; size and the other
    // settings stay those of the grid font.
    if (family != font.families().first()) {
        font.setFamilies({family});
    }
    TextWidthMeter meter(font);
    const int expected = QFontMetrics(font).horizontalAdvance(text);
    QCOMPARE(meter.width(text), expected);
    QCOMPARE(meter.width(text), expected); // again, from the cache
}

QTEST_MAIN(TestPartsListLoad)
#include "tst_partslistload.moc"

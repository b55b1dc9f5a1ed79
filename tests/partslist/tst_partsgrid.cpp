/*
 * Drives a shown PartsGrid with mouse and key events and checks the cells, selection, signals,
 * clipboard text and messages that result. Qt Test runs init() before each test function, and
 * again for each data row, so every run starts from a new grid holding six fixture rows. The grid
 * writes to and reads from a fake clipboard in memory, while a recorder collects the messages.
 * Cells are named by column and row counted from 1, with the number column and number row at 0,
 * whereas the Qt model counts from 0, which is why the helpers subtract 1.
 */
#include "MessageRecorder.h"

#include "common/Error.h"
#include "partslist/ClipboardText.h"
#include "partslist/GridTexts.h"
#include "partslist/PartsGrid.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using namespace ordanex;

namespace {

// Clipboard in memory that can refuse writes. A refused write uses up one failure, still counts in
// writes and leaves content alone: with failures = 1 the first setText() returns false, the second
// stores the text, and writes ends at 2.
class FakeClipboard : public GridClipboard {
public:
    bool setText(const QString& text) override
    {
        ++writes;
        if (failures > 0) {
            --failures;
            return false;
        }
        content = text;
        return true;
    }
    QString text() const override { return content; }

    // Not empty at the start, so a test can tell "nothing was written" from "an empty text was
    // written".
    QString content = "untouched";
    int failures = 0;
    int writes = 0;
};

// Row r holds a<r>, b<r>, c<r>; row 2 has two more fields beyond the grid.
QString fixtureText(int rows)
{
    QStringList lines;
    // The extra fields go on row 2 because the first line sets the number of columns; on row 1
    // they would become shown columns. Row 2 reads "a2,b2,c2,hidden4,hidden5".
    for (int r = 1; r <= rows; ++r)
        lines << QStringLiteral("a%1,b%1,c%1").arg(r) + (r == 2 ? ",hidden4,hidden5" : "");
    return lines.join("\n");
}

} // namespace

// The grid driven as the operator drives it: clicks, keys, the two modes, the clipboard, and
// the texts the drawing operations take from it.
class TestPartsGrid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void enterMovesAlongTheRows_data();
    void enterMovesAlongTheRows();
    void clickAndKeysSelectOneCellOnly();
    void rowNumberClickSelectsTheRow();
    void clickOnTheCurrentCellSelectsItAlone();
    void columnNumberClickDoesNothing();
    void deleteClearsOnlyMultiCellSelections();
    void copyAndCutUseTabsAndCrLf();
    void busyClipboardIsTriedTwiceThenIgnored();
    void pasteWritesCompleteLinesFromTopLeft();
    void pasteTakesTheLinesOfOtherPrograms();
    void rowSelectModeHoldsTheRow();
    void leavingRowSelectModeKeepsTheRowUntilAMove();
    void rowSelectModeWithOneDataColumnPassesDelete();
    void editsInPlaceOnlyInCellMode();
    void rightClickCopiesTheCurrentCell();
    void openEditorIsCommittedBeforeTheGridIsRead();
    void rightClickWithBrokenClipboardShowsTheError();
    void chosenCellTextIsTrimmed();
    void rowTextsFollowThePickUpOrder_data();
    void rowTextsFollowThePickUpOrder();
    void negativeColumnIsAnIndexError();

private:
    void load(int rows);
    void clickCell(int col, int row, Qt::KeyboardModifiers modifiers = {});
    void clickRowNumber(int row);
    void key(int key, Qt::KeyboardModifiers modifiers = {});

    // The grid works on the address of clipboard_, which is declared after it and so would be
    // destroyed first. cleanup() resets the grid while the clipboard still lives.
    std::unique_ptr<PartsGrid> grid_;
    FakeClipboard clipboard_;
    std::unique_ptr<MessageRecorder> messages_;
};

// A QVERIFY that fails here makes Qt skip the test function. The window must be exposed before a
// test clicks, since the click positions come from the laid-out cells.
void TestPartsGrid::init()
{
    messages_ = std::make_unique<MessageRecorder>();
    // Assigned in place, so the object keeps its address while content and both counters go back
    // to their start values.
    clipboard_ = FakeClipboard();
    grid_ = std::make_unique<PartsGrid>();
    grid_->setClipboard(&clipboard_);
    grid_->resize(700, 400);
    load(6);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    grid_->setFocus();
}

void TestPartsGrid::cleanup()
{
    grid_.reset();
    messages_.reset();
}

// The empty filter lets every fixture line through. RowCount() is then rows + 1, 7 for the usual
// six, because the number row counts too.
void TestPartsGrid::load(int rows)
{
    grid_->setContent(std::move(*parsePartsList(fixtureText(rows), u"")));
}

// clickCell(2, 3) clicks the middle of model index row 2, column 1. visualRect() answers in
// viewport coordinates, so the event has to go to the viewport and not to the grid.
void TestPartsGrid::clickCell(int col, int row, Qt::KeyboardModifiers modifiers)
{
    const QRect rect = grid_->visualRect(grid_->partsModel()->index(row - 1, col - 1));
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// The row numbers are the vertical header, so the click goes to that header's viewport. The 11
// pixels are added to the top edge of the row to land inside it; rows must stay taller than that.
void TestPartsGrid::clickRowNumber(int row)
{
    QHeaderView* header = grid_->verticalHeader();
    const QPoint pos(header->width() / 2, header->sectionViewportPosition(row - 1) + 11);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
}

// Sends the key to the grid itself. Typing into an open cell editor goes through
// QApplication::focusWidget() instead.
void TestPartsGrid::key(int k, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(grid_.get(), Qt::Key(k), modifiers);
}

void TestPartsGrid::enterMovesAlongTheRows_data()
{
    QTest::addColumn<bool>("rowSelect");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("toCol");
    QTest::addColumn<int>("toRow");

    QTest::newRow("one column right") << false << 1 << 1 << 2 << 1;
    QTest::newRow("last column: next row") << false << 3 << 1 << 1 << 2;
    // From (3, 6) there is no next row, so the current cell must neither wrap to the top nor leave
    // the grid.
    QTest::newRow("last cell stays") << false << 3 << 6 << 3 << 6;
    QTest::newRow("row-select mode keeps the row") << true << 1 << 2 << 1 << 2;
}

// Tries Ctrl+Enter first, which must not move, then plain Enter from the same cell.
void TestPartsGrid::enterMovesAlongTheRows()
{
    QFETCH(bool, rowSelect);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, toCol);
    QFETCH(int, toRow);
    grid_->setRowSelectMode(rowSelect);
    grid_->moveCurrentCell(col, row);
    // Created after the mode and the start cell are set, so that only the two key presses can add
    // to the count.
    QSignalSpy clicks(grid_.get(), &PartsGrid::cellClicked);

    key(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(grid_->Col(), col);
    key(Qt::Key_Return);
    QCOMPARE(grid_->Col(), toCol);
    QCOMPARE(grid_->Row(), toRow);
    // Covers both key presses: one signal for a move by plain Enter, none where the cell stays, as
    // at (3, 6) or in row-select mode.
    QCOMPARE(clicks.size(), toCol != col || toRow != row ? 1 : 0);
    QCOMPARE(grid_->partsModel()->index(toRow - 1, toCol - 1), grid_->currentIndex());
}

void TestPartsGrid::clickAndKeysSelectOneCellOnly()
{
    QSignalSpy clicks(grid_.get(), &PartsGrid::cellClicked);
    clickCell(2, 3);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(grid_->Selection(), (GridRect{2, 3, 2, 3}));

    // Shift would extend the selection from (2, 3) to (3, 5) in an ordinary table view; here it
    // must act like a plain click. The same goes for Shift+Up below.
    clickCell(3, 5, Qt::ShiftModifier);
    QCOMPARE(grid_->Selection(), (GridRect{3, 5, 3, 5}));
    key(Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(grid_->Selection(), (GridRect{3, 4, 3, 4}));
    // Two clicks and one arrow key: a move by key reports cellClicked just as a click does.
    QCOMPARE(clicks.size(), 3);

    // A drag moves the current cell at most; it never spans a range.
    const QRect from = grid_->visualRect(grid_->partsModel()->index(0, 0));
    const QRect to = grid_->visualRect(grid_->partsModel()->index(2, 2));
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, from.center());
    // Built by hand because the held left button must be in the event's buttons for the view to
    // take it as a drag. The button argument is NoButton, as a move is caused by no button.
    QMouseEvent move(QEvent::MouseMove, to.center(), grid_->viewport()->mapToGlobal(to.center()), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(grid_->viewport(), &move);
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, to.center());
    QVERIFY(grid_->Selection().isSingleCell());
    // Compared with the current cell, not a fixed one, as the test leaves open where the drag
    // ends.
    QCOMPARE(grid_->Selection(), (GridRect{grid_->Col(), grid_->Row(), grid_->Col(), grid_->Row()}));
}

// A row-number click selects columns 1 to 3 and makes the last one current, without a cellClicked
// signal. Such a selection names no single cell, so ChosenCellText() returns an empty text and
// shows one message, while Ctrl+C still copies the whole row.
void TestPartsGrid::rowNumberClickSelectsTheRow()
{
    QSignalSpy clicks(grid_.get(), &PartsGrid::cellClicked);
    clickRowNumber(3);
    QCOMPARE(grid_->Selection(), (GridRect{1, 3, 3, 3}));
    QCOMPARE(grid_->Col(), 3);
    QCOMPARE(grid_->Row(), 3);
    QCOMPARE(clicks.size(), 0);

    QCOMPARE(ChosenCellText(*grid_), QString());
    QCOMPARE(messages_->messages(), QStringList{"対象のセルが不明です．"});

    key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard_.content, QString("a3\tb3\tc3\r\n"));
}

void TestPartsGrid::clickOnTheCurrentCellSelectsItAlone()
{
    clickCell(3, 3);
    clickRowNumber(3); // the row's last cell, (3, 3), stays current
    QSignalSpy clicks(grid_.get(), &PartsGrid::cellClicked);
    // The current cell does not change with this click, so narrowing the selection only on a
    // change of current cell would leave it at {1, 3, 3, 3}.
    clickCell(3, 3);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(grid_->Selection(), (GridRect{3, 3, 3, 3}));
    QCOMPARE(ChosenCellText(*grid_), QString("c3"));
    QVERIFY(messages_->entries.isEmpty());

    key(Qt::Key_Delete); // one cell: the key goes on to the grid, the row stays
    QCOMPARE(grid_->Cells(1, 3), QString("a3"));
    // Shows that the paste too starts from the narrowed selection: x lands in column 3, where the
    // earlier row selection would have put it in column 1.
    clipboard_.content = "x\r\n";
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(grid_->Cells(3, 3), QString("x"));
    QCOMPARE(grid_->Cells(1, 3), QString("a3"));
}

// Header section 0 is grid column 1, another column than the current one, so a header click that
// selected or moved would show in the checks.
void TestPartsGrid::columnNumberClickDoesNothing()
{
    grid_->moveCurrentCell(2, 4);
    QHeaderView* header = grid_->horizontalHeader();
    const QPoint pos(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
    QCOMPARE(grid_->Col(), 2);
    QCOMPARE(grid_->Row(), 4);
    QCOMPARE(grid_->Selection(), (GridRect{2, 4, 2, 4}));
}

// On a single cell the grid leaves Delete alone and b2 stays. The row-number click selects {1, 2,
// 3, 2}, and Delete then empties just these three cells.
void TestPartsGrid::deleteClearsOnlyMultiCellSelections()
{
    clickCell(2, 2);
    key(Qt::Key_Delete);
    QCOMPARE(grid_->Cells(2, 2), QString("b2"));

    clickRowNumber(2);
    key(Qt::Key_Delete);
    for (int c = 1; c <= 3; ++c)
        QCOMPARE(grid_->Cells(c, 2), QString());
    QCOMPARE(grid_->Cells(4, 2), QString("hidden4")); // beyond the selection
    QCOMPARE(grid_->Cells(1, 1), QString("a1"));
}

// Every copied line ends with CR LF, even a single cell: b2 becomes "b2\r\n". Cut puts out the
// same form and then empties the selected cells.
void TestPartsGrid::copyAndCutUseTabsAndCrLf()
{
    clickCell(2, 2);
    key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard_.content, QString("b2\r\n"));

    clickRowNumber(4);
    key(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(clipboard_.content, QString("a4\tb4\tc4\r\n"));
    QCOMPARE(grid_->Cells(1, 4), QString());
    QCOMPARE(grid_->Cells(3, 4), QString());
}

// Each copy or cut makes at most two attempts. With one failure the second attempt succeeds; with
// two the text is given up without a message.
void TestPartsGrid::busyClipboardIsTriedTwiceThenIgnored()
{
    clickCell(1, 1);
    clipboard_.failures = 1;
    key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard_.writes, 2);
    QCOMPARE(clipboard_.content, QString("a1\r\n"));

    clipboard_ = FakeClipboard();
    clipboard_.failures = 2;
    key(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(clipboard_.writes, 2);
    QCOMPARE(clipboard_.content, QString("untouched"));
    QCOMPARE(grid_->Cells(1, 1), QString()); // cut clears even so
    QVERIFY(messages_->entries.isEmpty());
}

void TestPartsGrid::pasteWritesCompleteLinesFromTopLeft()
{
    // Two lines pasted at (2, 5). The second has one field, so it writes (2, 6) and leaves c6 next
    // to it.
    clipboard_.content = "a\tb\r\nc\r\n";
    clickCell(2, 5);
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(grid_->Cells(2, 5), QString("a"));
    QCOMPARE(grid_->Cells(3, 5), QString("b"));
    QCOMPARE(grid_->Cells(2, 6), QString("c"));
    QCOMPARE(grid_->Cells(3, 6), QString("c6"));

    // Only a line with its line end is pasted: z has none, so a2 stays.
    clipboard_.content = "x\ty\r\nz";
    clickCell(1, 1);
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(grid_->Cells(1, 1), QString("x"));
    QCOMPARE(grid_->Cells(2, 1), QString("y"));
    QCOMPARE(grid_->Cells(1, 2), QString("a2"));

    // After a row-number click the paste starts at column 1; the grid does not grow, the
    // overflow goes to cells that are not shown.
    clipboard_.content = "p\tq\tr\ts\r\nt\r\n";
    clickRowNumber(6);
    key(Qt::Key_V, Qt::ControlModifier);
    // Row 6 is the last one, so t goes to row 7 and s to column 4. Both can be read with Cells(),
    // yet the counts stay 7 and 4, since they include the number row and column.
    QCOMPARE(grid_->RowCount(), 7);
    QCOMPARE(grid_->ColCount(), 4);
    QCOMPARE(grid_->Cells(1, 6), QString("p"));
    QCOMPARE(grid_->Cells(4, 6), QString("s"));
    QCOMPARE(grid_->Cells(1, 7), QString("t"));
}

void TestPartsGrid::pasteTakesTheLinesOfOtherPrograms()
{
    // Where lines end with LF, a spreadsheet or an editor puts LF lines on the clipboard.
    if (platformClipboardLineEnds() != ClipboardLineEnds::CrLfOrLf)
        QSKIP("lines end with CR LF on this platform");
    // LF alone ends a line here. The second line again has a single field, so c6 keeps its text.
    clipboard_.content = "a\tb\nc\nnot a line";
    clickCell(2, 5);
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(grid_->Cells(2, 5), QString("a"));
    QCOMPARE(grid_->Cells(3, 5), QString("b"));
    QCOMPARE(grid_->Cells(2, 6), QString("c"));
    QCOMPARE(grid_->Cells(3, 6), QString("c6"));
}

// In this mode the current column is held at 1 and the selection spans columns 1 to 3 of the
// current row, whichever way the row is reached. Copy and Delete therefore act on whole rows.
void TestPartsGrid::rowSelectModeHoldsTheRow()
{
    grid_->moveCurrentCell(3, 2);
    grid_->setRowSelectMode(true);
    QCOMPARE(grid_->Col(), 1);
    QCOMPARE(grid_->Selection(), (GridRect{1, 2, 3, 2}));

    key(Qt::Key_Right);
    QCOMPARE(grid_->Col(), 1);
    key(Qt::Key_Down);
    QCOMPARE(grid_->Selection(), (GridRect{1, 3, 3, 3}));
    clickCell(3, 5);
    QCOMPARE(grid_->Col(), 1);
    QCOMPARE(grid_->Selection(), (GridRect{1, 5, 3, 5}));

    key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard_.content, QString("a5\tb5\tc5\r\n"));
    key(Qt::Key_Delete);
    QCOMPARE(grid_->Cells(2, 5), QString());

    // A click on a row number selects that row and the current column stays held.
    clickRowNumber(2);
    QCOMPARE(grid_->Col(), 1);
    QCOMPARE(grid_->Row(), 2);
    // RowTexts() takes its columns from the order it is given, so the held column 1 has no effect
    // on it.
    QCOMPARE(RowTexts(*grid_, u"2"), QStringList{"b2"});
}

// The switch back leaves {1, 3, 3, 3} selected, so ChosenCellText() still finds no single cell and
// shows a message. After the click on (2, 3) it returns b3, and the message count stays at 1.
void TestPartsGrid::leavingRowSelectModeKeepsTheRowUntilAMove()
{
    grid_->setRowSelectMode(true);
    grid_->moveCurrentCell(1, 3);
    grid_->setRowSelectMode(false);
    QCOMPARE(grid_->Selection(), (GridRect{1, 3, 3, 3}));
    QCOMPARE(ChosenCellText(*grid_), QString());
    QCOMPARE(messages_->messages().size(), 1);

    clickCell(2, 3);
    QCOMPARE(ChosenCellText(*grid_), QString("b3"));
    QCOMPARE(messages_->messages().size(), 1);
}

// With one data column the selected row is {1, 2, 1, 2}, a single cell, so the multi-cell rule for
// Delete does not apply even in row-select mode. StringGrid1KeyDown() returns false to say that
// the key was not used.
void TestPartsGrid::rowSelectModeWithOneDataColumnPassesDelete()
{
    grid_->setContent(std::move(*parsePartsList(u"only\nsecond", u"")));
    grid_->setRowSelectMode(true);
    grid_->moveCurrentCell(1, 2);
    QVERIFY(grid_->Selection().isSingleCell());
    QVERIFY(!grid_->StringGrid1KeyDown(Qt::Key_Delete, {}));
    key(Qt::Key_Delete);
    QCOMPARE(grid_->Cells(1, 2), QString("second"));
}

void TestPartsGrid::editsInPlaceOnlyInCellMode()
{
    clickCell(2, 1);
    QTest::keyClicks(grid_.get(), "z");
    // The editor may open only after events have run, so this waits for it; the next keys need it
    // to be the focus widget.
    QTRY_VERIFY(grid_->isEditingCell());
    QTest::keyClicks(QApplication::focusWidget(), "y");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The first typed letter replaces the old text b1 instead of being added to it.
    QCOMPARE(grid_->Cells(2, 1), QString("zy"));

    // Switching to row-select mode ends an open edit and keeps what was typed.
    clickCell(3, 1);
    QTest::keyClicks(grid_.get(), "w");
    QTRY_VERIFY(grid_->isEditingCell());
    grid_->setRowSelectMode(true);
    QVERIFY(!grid_->isEditingCell());
    QCOMPARE(grid_->Cells(3, 1), QString("w"));

    // No editing and no jump to a cell that starts with the typed letter.
    grid_->moveCurrentCell(1, 1);
    QTest::keyClicks(grid_.get(), "a");
    QVERIFY(!grid_->isEditingCell());
    QCOMPARE(grid_->Row(), 1);
    QCOMPARE(grid_->Cells(1, 1), QString("a1"));
}

// The click lands on cell (3, 4), but the text comes from the current cell (2, 1), which also
// stays current. Unlike Ctrl+C, the copy has no line end.
void TestPartsGrid::rightClickCopiesTheCurrentCell()
{
    QSignalSpy copied(grid_.get(), &PartsGrid::cellTextCopied);
    clickCell(2, 1);
    const QRect other = grid_->visualRect(grid_->partsModel()->index(3, 2));
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, other.center());
    QCOMPARE(clipboard_.content, QString("b1"));
    QCOMPARE(copied.size(), 1);
    QCOMPARE(copied.first().first().toString(), QString("b1"));
    QCOMPARE(grid_->Col(), 2);
    QCOMPARE(grid_->Row(), 1);

    grid_->setCells(2, 1, " ");
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, other.center());
    QCOMPARE(copied.size(), 2); // blanks are text
    QCOMPARE(clipboard_.content, QString(" "));

    // An empty cell is not copied: neither the signal count nor the number of writes goes up.
    grid_->setCells(2, 1, QString());
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, other.center());
    QCOMPARE(copied.size(), 2);
    QCOMPARE(clipboard_.writes, 2);

    // The held cell (1, 1) contains a1, so it is the mode and not an empty text that stops this
    // copy.
    grid_->setRowSelectMode(true);
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, other.center());
    QCOMPARE(copied.size(), 2);
    QCOMPARE(clipboard_.writes, 2);
}

void TestPartsGrid::openEditorIsCommittedBeforeTheGridIsRead()
{
    // What the operator typed counts while the cell's editor is still open.
    clickCell(2, 1);
    QTest::keyClicks(grid_.get(), "n");
    QTRY_VERIFY(grid_->isEditingCell());
    QTest::keyClicks(QApplication::focusWidget(), "ew");
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {},
                      grid_->visualRect(grid_->partsModel()->index(3, 2)).center());
    QVERIFY(!grid_->isEditingCell());
    QCOMPARE(clipboard_.content, QString("new"));

    clickCell(3, 1);
    QTest::keyClicks(grid_.get(), "c");
    QTRY_VERIFY(grid_->isEditingCell());
    QTest::keyClicks(QApplication::focusWidget(), "ut");
    // Called directly while the editor has the focus, to show that the handler itself commits
    // "cut" before it copies and clears. The true result says that the key was used.
    QVERIFY(grid_->StringGrid1KeyDown(Qt::Key_X, Qt::ControlModifier));
    QCOMPARE(clipboard_.content, QString("cut\r\n"));
    QCOMPARE(grid_->Cells(3, 1), QString());
}

// Unlike Ctrl+C and Ctrl+X, which give up silently, a right click that cannot write shows an
// error, and cellTextCopied is not sent. Five failures outlast the attempts it makes.
void TestPartsGrid::rightClickWithBrokenClipboardShowsTheError()
{
    QSignalSpy copied(grid_.get(), &PartsGrid::cellTextCopied);
    clickCell(1, 1);
    clipboard_.failures = 5;
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {},
                      grid_->visualRect(grid_->partsModel()->index(0, 0)).center());
    QCOMPARE(messages_->errors().size(), 1);
    QCOMPARE(copied.size(), 0);
}

// Blanks, tabs, CR and LF are cut from the ends, but the ideographic space U+3000 stays as part of
// the text. QString::trimmed() would remove it as well, so it cannot be used in its place.
void TestPartsGrid::chosenCellTextIsTrimmed()
{
    grid_->setCells(2, 4, " \t\u3000Ｍ６ \r\n");
    clickCell(2, 4);
    QCOMPARE(ChosenCellText(*grid_), QString("\u3000Ｍ６"));
    QVERIFY(messages_->entries.isEmpty());
}

void TestPartsGrid::rowTextsFollowThePickUpOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("texts");

    // The current row is row 2: a2, b2, c2 and two fields beyond the grid.
    QTest::newRow("given columns") << "3 1,2" << QStringList{"c2", "a2", "b2"};
    // Stops at the three shown columns, so hidden4 and hidden5 are left out unless asked for by
    // number.
    QTest::newRow("empty order: every data column") << "" << QStringList{"a2", "b2", "c2"};
    QTest::newRow("row number") << "0,1" << QStringList{"2", "a2"};
    QTest::newRow("hidden fields") << "4,5" << QStringList{"hidden4", "hidden5"};
    // A column past the last field still yields one empty text, so the result has as many entries
    // as the order.
    QTest::newRow("beyond every field") << "9" << QStringList{""};
    QTest::newRow("not trimmed") << "6" << QStringList{" x "};
}

void TestPartsGrid::rowTextsFollowThePickUpOrder()
{
    QFETCH(QString, order);
    QFETCH(QStringList, texts);
    // Column 6 lies beyond the fields of the file; setCells() stores the text there all the same,
    // for the "not trimmed" row.
    grid_->setCells(6, 2, " x ");
    grid_->moveCurrentCell(2, 2);
    QCOMPARE(RowTexts(*grid_, order), texts);
}

// Too large a number gives an empty text, but a negative one raises IndexError, even with a valid
// column before it. The message carries the number at fault.
void TestPartsGrid::negativeColumnIsAnIndexError()
{
    try {
        RowTexts(*grid_, u"2,-1");
        QFAIL("a negative column names no cell");
    } catch (const IndexError& e) {
        QCOMPARE(e.text(), QString("リストのインデックスが範囲を超えています (-1)"));
    }
}

// Creates the application object and runs the private slots. The .moc file has to be included
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPartsGrid)
#include "tst_partsgrid.moc"

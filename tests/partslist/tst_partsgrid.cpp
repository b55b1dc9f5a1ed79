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

    QString content = "untouched";
    int failures = 0;
    int writes = 0;
};

// Row r holds a<r>, b<r>, c<r>; row 2 has two more fields beyond the grid.
QString fixtureText(int rows)
{
    QStringList lines;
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

    std::unique_ptr<PartsGrid> m_grid;
    FakeClipboard m_clipboard;
    std::unique_ptr<MessageRecorder> m_messages;
};

void TestPartsGrid::init()
{
    m_messages = std::make_unique<MessageRecorder>();
    m_clipboard = FakeClipboard();
    m_grid = std::make_unique<PartsGrid>();
    m_grid->setClipboard(&m_clipboard);
    m_grid->resize(700, 400);
    load(6);
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    m_grid->setFocus();
}

void TestPartsGrid::cleanup()
{
    m_grid.reset();
    m_messages.reset();
}

void TestPartsGrid::load(int rows)
{
    m_grid->setContent(std::move(*parsePartsList(fixtureText(rows), u"")));
}

void TestPartsGrid::clickCell(int col, int row, Qt::KeyboardModifiers modifiers)
{
    const QRect rect = m_grid->visualRect(m_grid->partsModel()->index(row - 1, col - 1));
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, modifiers, rect.center());
}

void TestPartsGrid::clickRowNumber(int row)
{
    QHeaderView* header = m_grid->verticalHeader();
    const QPoint pos(header->width() / 2, header->sectionViewportPosition(row - 1) + 11);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
}

void TestPartsGrid::key(int k, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_grid.get(), Qt::Key(k), modifiers);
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
    QTest::newRow("last cell stays") << false << 3 << 6 << 3 << 6;
    QTest::newRow("row-select mode keeps the row") << true << 1 << 2 << 1 << 2;
}

void TestPartsGrid::enterMovesAlongTheRows()
{
    QFETCH(bool, rowSelect);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, toCol);
    QFETCH(int, toRow);
    m_grid->setRowSelectMode(rowSelect);
    m_grid->moveCurrentCell(col, row);
    QSignalSpy clicks(m_grid.get(), &PartsGrid::cellClicked);

    key(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_grid->Col(), col);
    key(Qt::Key_Return);
    QCOMPARE(m_grid->Col(), toCol);
    QCOMPARE(m_grid->Row(), toRow);
    QCOMPARE(clicks.size(), toCol != col || toRow != row ? 1 : 0);
    QCOMPARE(m_grid->partsModel()->index(toRow - 1, toCol - 1), m_grid->currentIndex());
}

void TestPartsGrid::clickAndKeysSelectOneCellOnly()
{
    QSignalSpy clicks(m_grid.get(), &PartsGrid::cellClicked);
    clickCell(2, 3);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(m_grid->Selection(), (GridRect{2, 3, 2, 3}));

    clickCell(3, 5, Qt::ShiftModifier);
    QCOMPARE(m_grid->Selection(), (GridRect{3, 5, 3, 5}));
    key(Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(m_grid->Selection(), (GridRect{3, 4, 3, 4}));
    QCOMPARE(clicks.size(), 3);

    // A drag moves the current cell at most; it never spans a range.
    const QRect from = m_grid->visualRect(m_grid->partsModel()->index(0, 0));
    const QRect to = m_grid->visualRect(m_grid->partsModel()->index(2, 2));
    QTest::mousePress(m_grid->viewport(), Qt::LeftButton, {}, from.center());
    QMouseEvent move(QEvent::MouseMove, to.center(), m_grid->viewport()->mapToGlobal(to.center()),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(m_grid->viewport(), &move);
    QTest::mouseRelease(m_grid->viewport(), Qt::LeftButton, {}, to.center());
    QVERIFY(m_grid->Selection().isSingleCell());
    QCOMPARE(m_grid->Selection(), (GridRect{m_grid->Col(), m_grid->Row(), m_grid->Col(), m_grid->Row()}));
}

void TestPartsGrid::rowNumberClickSelectsTheRow()
{
    QSignalSpy clicks(m_grid.get(), &PartsGrid::cellClicked);
    clickRowNumber(3);
    QCOMPARE(m_grid->Selection(), (GridRect{1, 3, 3, 3}));
    QCOMPARE(m_grid->Col(), 3);
    QCOMPARE(m_grid->Row(), 3);
    QCOMPARE(clicks.size(), 0);

    QCOMPARE(ChosenCellText(*m_grid), QString());
    QCOMPARE(m_messages->messages(), QStringList{"対象のセルが不明です．"});

    key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(m_clipboard.content, QString("a3\tb3\tc3\r\n"));
}

void TestPartsGrid::clickOnTheCurrentCellSelectsItAlone()
{
    clickCell(3, 3);
    clickRowNumber(3);   // the row's last cell, (3, 3), stays current
    QSignalSpy clicks(m_grid.get(), &PartsGrid::cellClicked);
    clickCell(3, 3);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(m_grid->Selection(), (GridRect{3, 3, 3, 3}));
    QCOMPARE(ChosenCellText(*m_grid), QString("c3"));
    QVERIFY(m_messages->entries.isEmpty());

    key(Qt::Key_Delete);   // one cell: the key goes on to the grid, the row stays
    QCOMPARE(m_grid->Cells(1, 3), QString("a3"));
    m_clipboard.content = "x\r\n";
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_grid->Cells(3, 3), QString("x"));
    QCOMPARE(m_grid->Cells(1, 3), QString("a3"));
}

void TestPartsGrid::columnNumberClickDoesNothing()
{
    m_grid->moveCurrentCell(2, 4);
    QHeaderView* header = m_grid->horizontalHeader();
    const QPoint pos(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
    QCOMPARE(m_grid->Col(), 2);
    QCOMPARE(m_grid->Row(), 4);
    QCOMPARE(m_grid->Selection(), (GridRect{2, 4, 2, 4}));
}

void TestPartsGrid::deleteClearsOnlyMultiCellSelections()
{
    clickCell(2, 2);
    key(Qt::Key_Delete);
    QCOMPARE(m_grid->Cells(2, 2), QString("b2"));

    clickRowNumber(2);
    key(Qt::Key_Delete);
    for (int c = 1; c <= 3; ++c)
        QCOMPARE(m_grid->Cells(c, 2), QString());
    QCOMPARE(m_grid->Cells(4, 2), QString("hidden4"));   // beyond the selection
    QCOMPARE(m_grid->Cells(1, 1), QString("a1"));
}

void TestPartsGrid::copyAndCutUseTabsAndCrLf()
{
    clickCell(2, 2);
    key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(m_clipboard.content, QString("b2\r\n"));

    clickRowNumber(4);
    key(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(m_clipboard.content, QString("a4\tb4\tc4\r\n"));
    QCOMPARE(m_grid->Cells(1, 4), QString());
    QCOMPARE(m_grid->Cells(3, 4), QString());
}

void TestPartsGrid::busyClipboardIsTriedTwiceThenIgnored()
{
    clickCell(1, 1);
    m_clipboard.failures = 1;
    key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(m_clipboard.writes, 2);
    QCOMPARE(m_clipboard.content, QString("a1\r\n"));

    m_clipboard = FakeClipboard();
    m_clipboard.failures = 2;
    key(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(m_clipboard.writes, 2);
    QCOMPARE(m_clipboard.content, QString("untouched"));
    QCOMPARE(m_grid->Cells(1, 1), QString());   // cut clears even so
    QVERIFY(m_messages->entries.isEmpty());
}

void TestPartsGrid::pasteWritesCompleteLinesFromTopLeft()
{
    m_clipboard.content = "a\tb\r\nc\r\n";
    clickCell(2, 5);
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_grid->Cells(2, 5), QString("a"));
    QCOMPARE(m_grid->Cells(3, 5), QString("b"));
    QCOMPARE(m_grid->Cells(2, 6), QString("c"));
    QCOMPARE(m_grid->Cells(3, 6), QString("c6"));

    m_clipboard.content = "x\ty\r\nz";
    clickCell(1, 1);
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_grid->Cells(1, 1), QString("x"));
    QCOMPARE(m_grid->Cells(2, 1), QString("y"));
    QCOMPARE(m_grid->Cells(1, 2), QString("a2"));

    // After a row-number click the paste starts at column 1; the grid does not grow, the
    // overflow goes to cells that are not shown.
    m_clipboard.content = "p\tq\tr\ts\r\nt\r\n";
    clickRowNumber(6);
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_grid->RowCount(), 7);
    QCOMPARE(m_grid->ColCount(), 4);
    QCOMPARE(m_grid->Cells(1, 6), QString("p"));
    QCOMPARE(m_grid->Cells(4, 6), QString("s"));
    QCOMPARE(m_grid->Cells(1, 7), QString("t"));
}

void TestPartsGrid::pasteTakesTheLinesOfOtherPrograms()
{
    // Where lines end with LF, a spreadsheet or an editor puts LF lines on the clipboard.
    if (kPlatformClipboardLineEnds != ClipboardLineEnds::CrLfOrLf)
        QSKIP("lines end with CR LF on this platform");
    m_clipboard.content = "a\tb\nc\nnot a line";
    clickCell(2, 5);
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_grid->Cells(2, 5), QString("a"));
    QCOMPARE(m_grid->Cells(3, 5), QString("b"));
    QCOMPARE(m_grid->Cells(2, 6), QString("c"));
    QCOMPARE(m_grid->Cells(3, 6), QString("c6"));
}

void TestPartsGrid::rowSelectModeHoldsTheRow()
{
    m_grid->moveCurrentCell(3, 2);
    m_grid->setRowSelectMode(true);
    QCOMPARE(m_grid->Col(), 1);
    QCOMPARE(m_grid->Selection(), (GridRect{1, 2, 3, 2}));

    key(Qt::Key_Right);
    QCOMPARE(m_grid->Col(), 1);
    key(Qt::Key_Down);
    QCOMPARE(m_grid->Selection(), (GridRect{1, 3, 3, 3}));
    clickCell(3, 5);
    QCOMPARE(m_grid->Col(), 1);
    QCOMPARE(m_grid->Selection(), (GridRect{1, 5, 3, 5}));

    key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(m_clipboard.content, QString("a5\tb5\tc5\r\n"));
    key(Qt::Key_Delete);
    QCOMPARE(m_grid->Cells(2, 5), QString());

    // A click on a row number selects that row and the current column stays held.
    clickRowNumber(2);
    QCOMPARE(m_grid->Col(), 1);
    QCOMPARE(m_grid->Row(), 2);
    QCOMPARE(RowTexts(*m_grid, u"2"), QStringList{"b2"});
}

void TestPartsGrid::leavingRowSelectModeKeepsTheRowUntilAMove()
{
    m_grid->setRowSelectMode(true);
    m_grid->moveCurrentCell(1, 3);
    m_grid->setRowSelectMode(false);
    QCOMPARE(m_grid->Selection(), (GridRect{1, 3, 3, 3}));
    QCOMPARE(ChosenCellText(*m_grid), QString());
    QCOMPARE(m_messages->messages().size(), 1);

    clickCell(2, 3);
    QCOMPARE(ChosenCellText(*m_grid), QString("b3"));
    QCOMPARE(m_messages->messages().size(), 1);
}

void TestPartsGrid::rowSelectModeWithOneDataColumnPassesDelete()
{
    m_grid->setContent(std::move(*parsePartsList(u"only\nsecond", u"")));
    m_grid->setRowSelectMode(true);
    m_grid->moveCurrentCell(1, 2);
    QVERIFY(m_grid->Selection().isSingleCell());
    QVERIFY(!m_grid->StringGrid1KeyDown(Qt::Key_Delete, {}));
    key(Qt::Key_Delete);
    QCOMPARE(m_grid->Cells(1, 2), QString("second"));
}

void TestPartsGrid::editsInPlaceOnlyInCellMode()
{
    clickCell(2, 1);
    QTest::keyClicks(m_grid.get(), "z");
    QTRY_VERIFY(m_grid->isEditingCell());
    QTest::keyClicks(QApplication::focusWidget(), "y");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_grid->Cells(2, 1), QString("zy"));

    // Switching to row-select mode ends an open edit and keeps what was typed.
    clickCell(3, 1);
    QTest::keyClicks(m_grid.get(), "w");
    QTRY_VERIFY(m_grid->isEditingCell());
    m_grid->setRowSelectMode(true);
    QVERIFY(!m_grid->isEditingCell());
    QCOMPARE(m_grid->Cells(3, 1), QString("w"));

    // No editing and no jump to a cell that starts with the typed letter.
    m_grid->moveCurrentCell(1, 1);
    QTest::keyClicks(m_grid.get(), "a");
    QVERIFY(!m_grid->isEditingCell());
    QCOMPARE(m_grid->Row(), 1);
    QCOMPARE(m_grid->Cells(1, 1), QString("a1"));
}

void TestPartsGrid::rightClickCopiesTheCurrentCell()
{
    QSignalSpy copied(m_grid.get(), &PartsGrid::cellTextCopied);
    clickCell(2, 1);
    const QRect other = m_grid->visualRect(m_grid->partsModel()->index(3, 2));
    QTest::mouseClick(m_grid->viewport(), Qt::RightButton, {}, other.center());
    QCOMPARE(m_clipboard.content, QString("b1"));
    QCOMPARE(copied.size(), 1);
    QCOMPARE(copied.first().first().toString(), QString("b1"));
    QCOMPARE(m_grid->Col(), 2);
    QCOMPARE(m_grid->Row(), 1);

    m_grid->setCells(2, 1, " ");
    QTest::mouseClick(m_grid->viewport(), Qt::RightButton, {}, other.center());
    QCOMPARE(copied.size(), 2);   // blanks are text
    QCOMPARE(m_clipboard.content, QString(" "));

    m_grid->setCells(2, 1, QString());
    QTest::mouseClick(m_grid->viewport(), Qt::RightButton, {}, other.center());
    QCOMPARE(copied.size(), 2);
    QCOMPARE(m_clipboard.writes, 2);

    m_grid->setRowSelectMode(true);
    QTest::mouseClick(m_grid->viewport(), Qt::RightButton, {}, other.center());
    QCOMPARE(copied.size(), 2);
    QCOMPARE(m_clipboard.writes, 2);
}

void TestPartsGrid::openEditorIsCommittedBeforeTheGridIsRead()
{
    // What the operator typed counts while the cell's editor is still open.
    clickCell(2, 1);
    QTest::keyClicks(m_grid.get(), "n");
    QTRY_VERIFY(m_grid->isEditingCell());
    QTest::keyClicks(QApplication::focusWidget(), "ew");
    QTest::mouseClick(m_grid->viewport(), Qt::RightButton, {},
                      m_grid->visualRect(m_grid->partsModel()->index(3, 2)).center());
    QVERIFY(!m_grid->isEditingCell());
    QCOMPARE(m_clipboard.content, QString("new"));

    clickCell(3, 1);
    QTest::keyClicks(m_grid.get(), "c");
    QTRY_VERIFY(m_grid->isEditingCell());
    QTest::keyClicks(QApplication::focusWidget(), "ut");
    QVERIFY(m_grid->StringGrid1KeyDown(Qt::Key_X, Qt::ControlModifier));
    QCOMPARE(m_clipboard.content, QString("cut\r\n"));
    QCOMPARE(m_grid->Cells(3, 1), QString());
}

void TestPartsGrid::rightClickWithBrokenClipboardShowsTheError()
{
    QSignalSpy copied(m_grid.get(), &PartsGrid::cellTextCopied);
    clickCell(1, 1);
    m_clipboard.failures = 5;
    QTest::mouseClick(m_grid->viewport(), Qt::RightButton, {},
                      m_grid->visualRect(m_grid->partsModel()->index(0, 0)).center());
    QCOMPARE(m_messages->errors().size(), 1);
    QCOMPARE(copied.size(), 0);
}

void TestPartsGrid::chosenCellTextIsTrimmed()
{
    m_grid->setCells(2, 4, " \t\u3000Ｍ６ \r\n");
    clickCell(2, 4);
    QCOMPARE(ChosenCellText(*m_grid), QString("\u3000Ｍ６"));
    QVERIFY(m_messages->entries.isEmpty());
}

void TestPartsGrid::rowTextsFollowThePickUpOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("texts");

    // The current row is row 2: a2, b2, c2 and two fields beyond the grid.
    QTest::newRow("given columns") << "3 1,2" << QStringList{"c2", "a2", "b2"};
    QTest::newRow("empty order: every data column") << "" << QStringList{"a2", "b2", "c2"};
    QTest::newRow("row number") << "0,1" << QStringList{"2", "a2"};
    QTest::newRow("hidden fields") << "4,5" << QStringList{"hidden4", "hidden5"};
    QTest::newRow("beyond every field") << "9" << QStringList{""};
    QTest::newRow("not trimmed") << "6" << QStringList{" x "};
}

void TestPartsGrid::rowTextsFollowThePickUpOrder()
{
    QFETCH(QString, order);
    QFETCH(QStringList, texts);
    m_grid->setCells(6, 2, " x ");
    m_grid->moveCurrentCell(2, 2);
    QCOMPARE(RowTexts(*m_grid, order), texts);
}

void TestPartsGrid::negativeColumnIsAnIndexError()
{
    try {
        RowTexts(*m_grid, u"2,-1");
        QFAIL("a negative column names no cell");
    } catch (const IndexError& e) {
        QCOMPARE(e.text(), QString("リストのインデックスが範囲を超えています (-1)"));
    }
}

QTEST_MAIN(TestPartsGrid)
#include "tst_partsgrid.moc"

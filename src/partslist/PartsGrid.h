#pragma once

#include "partslist/GridClipboard.h"
#include "partslist/GridRules.h"
#include "partslist/PartsListModel.h"

#include <QPointer>
#include <QStringView>
#include <QTableView>
#include <deque>
#include <functional>

namespace ordanex {

class PartsGridLoader;
class RowNumberHeader;

// The parts-list grid: fixed row 0 with the column numbers and fixed column 0 with the row
// numbers, one selection rectangle and a current cell, cell mode (one cell, editable in place)
// or row-select mode (the current row, column held at 1, read only). Cells(c, r) addresses
// the grid with the fixed row and column counted, as every caller does.
// While a list loads, the grid holds the operator's input (keys, clicks, typed text) and
// whatever waits for the list (afterLoad()) in the order it came: all of it acts once the new
// list is in, on the list the operator then sees.
class PartsGrid : public QTableView {
    Q_OBJECT
public:
    explicit PartsGrid(QWidget* parent = nullptr);
    ~PartsGrid() override;

    // "ＭＳ ゴシック" at 13 pixels, or the nearest Japanese fixed-pitch face installed.
    static QFont gridFont();

    // Reads the file again and shows it filtered; nothing changes for a file without lines.
    // Throws ordanex::Error when the file cannot be read, leaving the grid as it was.
    // Repainting is held until the grid is complete. A reload still running is dropped.
    void loadFile(const QString& path, QStringView filterText);
    // As loadFile, but read, filtered and measured on the grid's loader thread: the grid shows
    // what it showed until the new content is complete, then swaps it in. A newer load drops
    // one still running. An error reaches the standard error box. loaded() follows.
    void reloadFile(const QString& path, QStringView filterText);
    // As reloadFile, started once the grid has painted (or after a second at the latest): the
    // window shows before a large list competes with it for the processor.
    void reloadFileOnceShown(const QString& path, QStringView filterText);
    bool isLoading() const;
    // A reload that has run for a while says so over the grid until it ends.
    bool showsLoadingNote() const;
    // Runs `action` now, or after the input held so far once no load runs any more.
    void afterLoad(std::function<void()> action);
    // Whether a file is large enough that start-up should not wait for it: such a list loads
    // with reloadFile() once the window shows.
    static bool loadsAfterStartUp(const QString& path);
    // Handles events until no reload is running; false when `timeoutMs` passed first.
    bool waitForLoaded(int timeoutMs = 30000);
    void setContent(PartsListContent&& content);

    int RowCount() const { return model_->RowCount(); }
    int ColCount() const { return model_->ColCount(); }
    // Throws ordanex::IndexError for a negative number.
    QString Cells(int col, int row) const { return model_->Cells(col, row); }
    void setCells(int col, int row, const QString& text) { model_->setCells(col, row, text); }
    // Pixel width of column c; a column beyond the grid has the default width 64.
    int ColWidths(int col) const;
    // Pixel height of a row as the grid shows it.
    int DefaultRowHeight() const;

    int Col() const { return current_.col; }
    int Row() const { return current_.row; }
    GridRect Selection() const { return selection_; }
    // Moves the current cell as a key would, without the click.
    void moveCurrentCell(int col, int row);

    bool rowSelectMode() const { return rowSelect_; }
    // On: the selection moves to the current row at once and editing stops. Off: the row
    // stays selected until the current cell next moves.
    void setRowSelectMode(bool on);
    // An in-place editor is open.
    bool isEditingCell() const { return state() == QAbstractItemView::EditingState; }
    // Writes the text of an open in-place editor into its cell and closes the editor: whatever
    // reads the grid then sees what the operator sees.
    void commitOpenEditor();

    // A left click on a fixed cell: a row number selects the row's data cells and makes its
    // last cell current; a column number does nothing.
    void StringGrid1FixedCellClick(int ACol, int ARow);
    // The grid's own keys, before the view sees them. True when the key was consumed.
    bool StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift);
    // The right button in cell mode copies the current cell (not the one under the pointer).
    // Throws ordanex::Error when the clipboard cannot be written.
    void StringGrid1MouseDown(Qt::MouseButton button);

    // Not owned; nullptr restores the application's clipboard.
    void setClipboard(GridClipboard* clipboard);

    PartsListModel* partsModel() const { return model_; }

signals:
    // The operator clicked a data cell, or a key moved the current cell (the window's
    // StringGrid1Click).
    void cellClicked();
    // A right click put the current cell's text on the clipboard; the clipboard's text.
    void cellTextCopied(const QString& clipboardText);
    // The latest reloadFile() ended: its content is shown, or there was none, or an error.
    void loaded();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;
    void keyboardSearch(const QString& search) override;

private:
    void cancelReload();
    bool holdsInput(QObject* receiver, QEvent* event);
    void releaseHeld();
    void showContent(PartsListContent&& content, const QList<int>& widths);

    void moveCurrent(GridCell target);
    void syncViewCurrent();
    void finishEditing();
    void copySelection();
    GridClipboard& clipboard();

    PartsListModel* model_;
    RowNumberHeader* rowHeader_;
    GridClipboard* clipboard_ = nullptr;
    QPointer<QWidget> editor_;
    GridCell current_;
    GridRect selection_;
    bool rowSelect_ = false;
    bool syncing_ = false;
    int numberColumnWidth_ = 20;
    PartsGridLoader* loader_;
    std::deque<std::function<void()>> held_;
};

} // namespace ordanex

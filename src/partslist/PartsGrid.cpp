/*
 * Shows the parts list in a table view that keeps its own current cell and selection rectangle, in
 * grid numbers one above the model's indexes, and mirrors the current cell into the view. Direct
 * and background loads both end in showContent(), which swaps the model's content and fits both to
 * the new size. Operator input during a background load is queued in held_ and replayed in order
 * afterwards. Commands that read or change cells first commit an open editor.
 */
#include "partslist/PartsGrid.h"

#include "common/Error.h"
#include "common/Fonts.h"
#include "common/Messages.h"
#include "partslist/ClipboardText.h"
#include "partslist/GridCellDelegate.h"
#include "partslist/PartsGridLoader.h"
#include "partslist/PartsListReader.h"
#include "partslist/RowNumberHeader.h"
#include "partslist/TextWidthMeter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>

namespace ordanex {

namespace {

constexpr int RowHeight = 22;
constexpr int DefaultColWidth = 64;
// About a quarter of a second to read: start-up waits for nothing larger.
constexpr qint64 StartUpLoadBytes = 16 * 1024 * 1024;
constexpr auto CellModeEditTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

// Holds repainting for its scope, whatever ends it.
class RepaintHold {
public:
    // The earlier state is remembered so that holds can nest: inside loadFile() the hold of
    // setContent() finds updates already off and leaves them off.
    explicit RepaintHold(QWidget* widget) : widget_(widget), wasEnabled_(widget->updatesEnabled())
    {
        widget_->setUpdatesEnabled(false);
    }
    ~RepaintHold() { widget_->setUpdatesEnabled(wasEnabled_); }
    RepaintHold(const RepaintHold&) = delete;
    RepaintHold& operator=(const RepaintHold&) = delete;

private:
    QWidget* widget_;
    bool wasEnabled_;
};

// What the operator does to the grid itself; painting, focus and scrolling go on during a load.
bool isOperatorInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

PartsGrid::PartsGrid(QWidget* parent)
    : QTableView(parent),
      model_(new PartsListModel(this)),
      rowHeader_(new RowNumberHeader(this)),
      loader_(new PartsGridLoader(
          [this](PartsGridLoader::Result& result) {
              // A load error is rethrown in here so that it takes the same way as errors from the
              // event handlers. loaded() and the release of held input stand outside, as they must
              // also follow a load that brought no content.
              guarded([&] {
                  if (result.error)
                      std::rethrow_exception(result.error);
                  if (result.content) {
                      RepaintHold hold(this);
                      showContent(std::move(*result.content), result.widths);
                  }
              });
              emit loaded();
              // Comes after loaded(), so directly connected listeners have dealt with the new list
              // before queued input acts on it.
              releaseHeld();
          },
          this))
{
    // paintEvent() draws the loading note by this flag, so the viewport must repaint when the flag
    // changes.
    connect(loader_, &PartsGridLoader::runLongChanged, this, [this] { viewport()->update(); });

    setFont(gridFont());
    setVerticalHeader(rowHeader_);
    setModel(model_);
    auto* delegate = new GridCellDelegate(this);
    delegate->onEditorCreated = [this](QWidget* editor) { editor_ = editor; };
    setItemDelegate(delegate);
    // The grid keeps its own one-rectangle selection; the view selects nothing by itself.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(CellModeEditTriggers);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    setWordWrap(false);

    rowHeader_->setMinimumSectionSize(1);
    rowHeader_->setDefaultSectionSize(RowHeight);
    rowHeader_->setSectionResizeMode(QHeaderView::Fixed);
    rowHeader_->setDefaultAlignment(Qt::AlignCenter);
    rowHeader_->setFixedWidth(numberColumnWidth_);
    rowHeader_->onClick = [this](int section) {
        // Clicks on the row header bypass event() and viewportEvent(), so they are queued here.
        // With no load running the action runs at once. Section 0 is grid row 1.
        afterLoad([this, section] { guarded([&] { StringGrid1FixedCellClick(0, section + 1); }); });
    };

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultSectionSize(DefaultColWidth);
    columns->setDefaultAlignment(Qt::AlignCenter);
    columns->setFixedHeight(RowHeight);
}

// The loader's thread ends while the grid is still whole. Held input dies unheard with the grid,
// as it would with the window.
PartsGrid::~PartsGrid()
{
    delete loader_;
}

QFont PartsGrid::gridFont()
{
    return gothicFont(13);
}

void PartsGrid::loadFile(const QString& path, QStringView filterText)
{
    cancelReload();
    {
        // Covers reading and showing. The block ends before releaseHeld(), so queued input meets a
        // grid that repaints again.
        RepaintHold hold(this);
        std::optional<PartsListContent> content = readPartsList(path, filterText);
        if (content)
            setContent(std::move(*content));
    }
    // The reload cancelled above may have had input waiting behind it; that input now acts on the
    // list as it stands.
    releaseHeld();
}

void PartsGrid::reloadFile(const QString& path, QStringView filterText)
{
    cancelReload();
    // The finished load brings its column widths along, and those depend on the grid's font.
    loader_->start(path, filterText.toString(), font());
}

void PartsGrid::reloadFileOnceShown(const QString& path, QStringView filterText)
{
    cancelReload();
    // This load waits: paintEvent() sees it as pending and has it started.
    loader_->startOnceShown(path, filterText.toString(), font());
}

void PartsGrid::cancelReload()
{
    // What was typed into a cell so far belongs to the list that goes.
    finishEditing();
    loader_->cancel();
}

bool PartsGrid::isLoading() const
{
    return loader_->isLoading();
}

bool PartsGrid::showsLoadingNote() const
{
    return loader_->hasRunLong();
}

bool PartsGrid::loadsAfterStartUp(const QString& path)
{
    // A file of exactly 16 MiB (16777216 bytes) still counts as small; a missing file has size 0
    // and does too.
    return QFileInfo(path).size() > StartUpLoadBytes;
}

void PartsGrid::afterLoad(std::function<void()> action)
{
    // Goes through the queue even when nothing is loading, so that an action cannot overtake those
    // held before it.
    held_.push_back(std::move(action));
    releaseHeld();
}

void PartsGrid::releaseHeld()
{
    // An action that starts another load holds the rest again.
    while (!held_.empty() && !isLoading()) {
        // Taken off the queue before it runs, because the action may come back into releaseHeld()
        // and must not find itself at the front again.
        const std::function<void()> next = std::move(held_.front());
        held_.pop_front();
        next();
    }
}

bool PartsGrid::holdsInput(QObject* receiver, QEvent* event)
{
    // A replayed event passes through here again; it gets by because releaseHeld() runs actions
    // only while no load is on.
    if (!isOperatorInput(event->type()) || !isLoading())
        return false;
    // Mouse events go back to their first receiver, since their positions are in its coordinates;
    // the others may follow the focus.
    const bool typed = event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
        && event->type() != QEvent::MouseButtonDblClick;
    // The event lives only for this delivery, so a clone is queued. It is shared because
    // std::function needs a copyable callable, and QPointer turns null if the receiver is
    // destroyed before the replay.
    held_.push_back(
        [this, typed, receiver = QPointer<QObject>(receiver), copy = std::shared_ptr<QEvent>(event->clone())] {
            // A key that opened an in-place editor sends the keys after it there.
            QWidget* focus = QApplication::focusWidget();
            QObject* target = typed && focus && isAncestorOf(focus) ? focus : receiver.data();
            if (target)
                QCoreApplication::sendEvent(target, copy.get());
        });
    return true;
}

bool PartsGrid::event(QEvent* event)
{
    return holdsInput(this, event) || QTableView::event(event);
}

bool PartsGrid::viewportEvent(QEvent* event)
{
    // Mouse events reach a scroll area through its viewport and keys through the widget itself, so
    // both entrances have to hold input.
    return holdsInput(viewport(), event) || QTableView::viewportEvent(event);
}

void PartsGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The zero timer starts the load only after this paint has returned to the event loop, not in
    // the middle of painting.
    if (loader_->hasPending())
        QTimer::singleShot(0, this, [this] { guarded([this] { loader_->startPending(); }); });
    if (!loader_->hasRunLong())
        return;
    QPainter painter(viewport());
    const QString note = QStringLiteral("読み込み中…");
    const QFontMetrics metrics(font());
    // Leaves 12 pixels at either side of the text and 6 above and below.
    QRect box(0, 0, metrics.horizontalAdvance(note) + 24, metrics.height() + 12);
    box.moveCenter(viewport()->rect().center());
    painter.fillRect(box, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // reduced by one to stay on the filled box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, note);
}

bool PartsGrid::waitForLoaded(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (isLoading() && !deadline.hasExpired()) {
        // The inner loop keeps events flowing so that the load can finish. loaded() and the timer
        // merely end it; the outer condition decides. If a listener starts another load on
        // loaded(), the wait goes on for the time left.
        QEventLoop loop;
        connect(this, &PartsGrid::loaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !isLoading();
}

void PartsGrid::setContent(PartsListContent&& content)
{
    TextWidthMeter meter(font());
    // Even an empty list has the fixed row and column, and showContent() reads widths[0], so at
    // least one of each is measured.
    const QList<int> widths =
        measureColumnWidths(content.cells, std::max(1, content.rowCount), std::max(1, content.colCount), meter);
    RepaintHold hold(this);
    showContent(std::move(content), widths);
}

// widths needs an entry for every column of the new content, the fixed column first.
void PartsGrid::showContent(PartsListContent&& content, const QList<int>& widths)
{
    loader_->freeLater(model_->replaceContent(std::move(content)));
    numberColumnWidth_ = widths[0];
    rowHeader_->setFixedWidth(numberColumnWidth_);
    for (int c = 1; c < ColCount(); ++c)
        horizontalHeader()->resizeSection(c - 1, widths[c]);

    // The current cell stays where it was, as far as the new grid reaches.
    const int lastCol = ColCount() - 1;
    const int lastRow = RowCount() - 1;
    // With data columns 1 to 5, column 8 becomes 5. Without data columns the result is 0, because
    // std::clamp() must not be given a low bound above the high one.
    auto clampCol = [&](int c) { return lastCol < 1 ? 0 : std::clamp(c, 1, lastCol); };
    auto clampRow = [&](int r) { return lastRow < 1 ? 0 : std::clamp(r, 1, lastRow); };
    current_ = heldCell({clampCol(current_.col), clampRow(current_.row)}, rowSelect_);
    // Cell mode may have several cells selected, so each edge is clamped by itself, which keeps
    // their order: rows 8 to 10 in a list that now ends at row 5 shrink to row 5.
    selection_ = rowSelect_ ? rowRect(current_.row, ColCount())
                            : GridRect{clampCol(selection_.Left), clampRow(selection_.Top), clampCol(selection_.Right),
                                       clampRow(selection_.Bottom)};
    syncViewCurrent();
}

int PartsGrid::ColWidths(int col) const
{
    if (col < 0)
        throw IndexError(indexErrorText(col));
    if (col == 0)
        return numberColumnWidth_;
    // A pick-up order can name a column beyond the grid, for which the header has no section.
    if (col >= ColCount())
        return DefaultColWidth;
    return horizontalHeader()->sectionSize(col - 1);
}

int PartsGrid::DefaultRowHeight() const
{
    return rowHeader_->defaultSectionSize();
}

void PartsGrid::moveCurrentCell(int col, int row)
{
    moveCurrent({col, row});
}

void PartsGrid::commitOpenEditor()
{
    finishEditing();
}

void PartsGrid::setRowSelectMode(bool on)
{
    // Must come first: taking the edit triggers away does not close an editor that is already
    // open.
    finishEditing();
    rowSelect_ = on;
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers : CellModeEditTriggers);
    // Switching on moves to column 1 and selects the row. Switching off changes neither, so the
    // row stays selected until something sets the selection anew.
    if (on)
        moveCurrent(current_);
}

void PartsGrid::StringGrid1FixedCellClick(int ACol, int ARow)
{
    // Only a data row can be selected: not the column numbers, not a grid without data columns.
    if (ACol != 0 || ARow < 1 || ARow >= RowCount() || ColCount() < 2)
        return;
    // Set here rather than through moveCurrent(), which in cell mode would reduce the selection to
    // one cell. The current cell becomes the row's last one, or column 1 in row-select mode.
    selection_ = rowRect(ARow, ColCount());
    current_ = heldCell({ColCount() - 1, ARow}, rowSelect_);
    syncViewCurrent();
    viewport()->update();
}

bool PartsGrid::StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    const GridKeyAction action = gridKeyAction(key, shift, selection_.isSingleCell());
    // Text still in an editor has to reach the model before a command uses the cells; otherwise
    // Copy would take the old value.
    if (action != GridKeyAction::PassOn && action != GridKeyAction::Swallow)
        commitOpenEditor();
    switch (action) {
    case GridKeyAction::PassOn:
        return false;
    case GridKeyAction::Swallow:
        return true;
    case GridKeyAction::MoveByEnter:
        moveCurrent(enterTarget(current_, ColCount(), RowCount()));
        return true;
    case GridKeyAction::ClearSelection:
        model_->clearCells(selection_);
        return true;
    case GridKeyAction::Copy:
        copySelection();
        return true;
    case GridKeyAction::Cut:
        // Copying comes first, as clearing empties the very cells it reads.
        copySelection();
        model_->clearCells(selection_);
        return true;
    case GridKeyAction::Paste:
        // Only the selection's top left corner counts; the pasted rows are not cut to its size.
        model_->writeRows(selection_.Left, selection_.Top, pastedRows(clipboard().text()));
        return true;
    }
    return false;
}

void PartsGrid::StringGrid1MouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton || rowSelect_ || current_.col < 1 || current_.row < 1)
        return;
    commitOpenEditor();
    const QString text = Cells(current_.col, current_.row);
    if (text.isEmpty())
        return;
    // Unlike copySelection(), which stays silent, this makes a single try and raises an error when
    // it fails.
    if (!clipboard().setText(text))
        throw Error(QStringLiteral("クリップボードを開けません"));
    emit cellTextCopied(clipboard().text());
}

void PartsGrid::setClipboard(GridClipboard* clipboard)
{
    // The grid does not own the object, so it must live as long as it is set; null brings the
    // system clipboard back.
    clipboard_ = clipboard;
}

GridClipboard& PartsGrid::clipboard()
{
    static SystemClipboard system;
    return clipboard_ ? *clipboard_ : system;
}

void PartsGrid::copySelection()
{
    putTextTwice(clipboard(), copiedText(model_->cells(), selection_));
}

void PartsGrid::keyPressEvent(QKeyEvent* event)
{
    guarded([&] {
        // Comparing positions reports a move by any key, including cursor keys that the view turns
        // into currentChanged(), and reports nothing for Enter at the last cell.
        const GridCell before = current_;
        if (StringGrid1KeyDown(event->key(), event->modifiers()))
            event->accept();
        else
            QTableView::keyPressEvent(event);
        if (current_ != before)
            emit cellClicked();
    });
}

void PartsGrid::mousePressEvent(QMouseEvent* event)
{
    guarded([&] {
        if (event->button() == Qt::RightButton) {
            // The right button never moves the current cell.
            StringGrid1MouseDown(event->button());
            event->accept();
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        QTableView::mousePressEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid())
            return;
        // The view reports no move for a click on the cell that is already current, yet that
        // click must still make the cell the selection (after a row-number click, say).
        moveCurrent({index.column() + 1, index.row() + 1});
        emit cellClicked();
    });
}

void PartsGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    guarded([&] {
        if (event->button() == Qt::LeftButton)
            QTableView::mouseDoubleClickEvent(event);
    });
}

void PartsGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // While syncViewCurrent() is at work the change came from the grid itself; passing it on to
    // moveCurrent() would collapse a row selected by its number to one cell.
    if (syncing_ || !current.isValid())
        return;
    guarded([&] { moveCurrent({current.column() + 1, current.row() + 1}); });
}

void PartsGrid::keyboardSearch(const QString&)
{
    // Typing never jumps to a matching cell: in cell mode it edits, in row-select mode nothing.
}

void PartsGrid::moveCurrent(GridCell target)
{
    // The selection is built from the held cell, so this order matters: in row-select mode with 4
    // columns, target (3, 2) becomes (1, 2) and columns 1 to 3 of row 2 are selected.
    current_ = heldCell(target, rowSelect_);
    selection_ = selectionFor(current_, rowSelect_, ColCount());
    syncViewCurrent();
    // The view does not know selection_, so it would not repaint for a change there by itself.
    viewport()->update();
}

void PartsGrid::syncViewCurrent()
{
    // A current column or row of 0 becomes -1 here and gives an invalid index; the view's current
    // cell then stays as it is.
    const QModelIndex index = model_->index(current_.row - 1, current_.col - 1);
    if (!index.isValid() || index == currentIndex())
        return;
    // Keeps currentChanged() from answering this change, and is undone even if an exception
    // passes.
    QScopedValueRollback<bool> syncing(syncing_, true);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void PartsGrid::finishEditing()
{
    // editor_ is not reset when the view closes an editor, so the view's state is asked as well.
    if (editor_ && state() == QAbstractItemView::EditingState) {
        // Committing writes the text to the model; closing alone would drop it. NoHint keeps the
        // view from opening a neighbouring cell's editor.
        commitData(editor_);
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
    }
}

} // namespace ordanex

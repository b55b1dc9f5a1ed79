#include "partslist/PartsGrid.h"

#include "common/Error.h"
#include "common/Fonts.h"
#include "common/Messages.h"
#include "partslist/ClipboardText.h"
#include "partslist/PartsListReader.h"
#include "partslist/TextWidthMeter.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <functional>

namespace ordanex {

namespace {

constexpr int RowHeight = 22;
constexpr int GridLineWidth = 3; // the view draws one pixel, the delegate the rest
constexpr int DefaultColWidth = 64;
// A reload that takes longer than this says so; a quicker one would only flicker.
constexpr int LoadingNoteDelayMs = 250;
// About a quarter of a second to read: start-up waits for nothing larger.
constexpr qint64 StartUpLoadBytes = 16 * 1024 * 1024;
constexpr auto CellModeEditTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

// Holds repainting for its scope, whatever ends it.
class RepaintHold {
public:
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

// The loader thread's meter: fonts belong to the thread that loaded them, and the meter's
// advances outlive one load.
TextWidthMeter& loaderMeter(const QFont& font)
{
    thread_local std::unique_ptr<TextWidthMeter> meter;
    thread_local QFont meterFont;
    if (!meter || meterFont != font) {
        // A font of its own (resolving detaches): a plain copy would share the grid's cached
        // font engines across threads.
        meter = std::make_unique<TextWidthMeter>(font.resolve(QFont()));
        meterFont = font;
    }
    return *meter;
}

} // namespace

struct PartsGrid::LoadResult {
    std::optional<PartsListContent> content;
    QList<int> widths;
    std::exception_ptr error;
};

// The row numbers: a click reports the row and selects nothing by itself; rows keep their height.
class RowNumberHeader : public QHeaderView {
public:
    explicit RowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    std::function<void(int section)> onClick;

    // The grid fixes the width. Qt's hint lays out the numbers of up to some hundred rows
    // after every load, only for the view to take the fixed width anyway.
    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize()}; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        pressed_ = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int section = logicalIndexAt(event->position().toPoint());
        const bool click = event->button() == Qt::LeftButton && section >= 0 && section == pressed_;
        pressed_ = -1;
        if (click && onClick)
            onClick(section);
    }
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    int pressed_ = -1;
};

// Paints the grid's own selection rectangle and remembers the open in-place editor.
class SelectionDelegate : public QStyledItemDelegate {
public:
    explicit SelectionDelegate(PartsGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        constexpr int extra = GridLineWidth - 1;
        const QRect inner = option.rect.adjusted(0, 0, -extra, -extra);
        paintCell(painter, option, inner, index);
        const QColor line =
            QColor::fromRgba(QRgb(grid_->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, grid_)));
        const QRect r = option.rect;
        painter->fillRect(QRect(r.right() - extra + 1, r.top(), extra, r.height()), line);
        painter->fillRect(QRect(r.left(), r.bottom() - extra + 1, r.width(), extra), line);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        grid_->editor_ = editor;
        return editor;
    }

private:
    // A cell is plain text on the base or the selection colour: drawn here directly, as the
    // style's general item painter (icons, check boxes, rich layout) costs several times more
    // and a reload repaints every visible cell.
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QModelIndex& index) const
    {
        const QStyle* style = grid_->style();
        const bool selected = grid_->selection_.contains(index.column() + 1, index.row() + 1);
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active)                                ? QPalette::Active
                                                                                   : QPalette::Inactive;
        if (selected)
            painter->fillRect(rect, option.palette.brush(group, QPalette::Highlight));
        QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1;
            const QRect textRect = rect.adjusted(margin, 0, -margin, 0);
            if (meter(option.font).width(text) > textRect.width())
                text = QFontMetrics(option.font).elidedText(text, Qt::ElideRight, textRect.width());
            painter->save();
            painter->setFont(option.font);
            painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            painter->restore();
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = rect;
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, grid_);
        }
    }

    // Whether a text fits is asked for every cell painted: the meter answers from its tables.
    TextWidthMeter& meter(const QFont& font) const
    {
        if (!meter_ || meterFont_ != font) {
            meter_ = std::make_unique<TextWidthMeter>(font);
            meterFont_ = font;
        }
        return *meter_;
    }

    PartsGrid* grid_;
    mutable std::unique_ptr<TextWidthMeter> meter_;
    mutable QFont meterFont_;
};

PartsGrid::PartsGrid(QWidget* parent)
    : QTableView(parent),
      model_(new PartsListModel(this)),
      rowHeader_(new RowNumberHeader(this)),
      loader_(new QThreadPool(this)),
      loadingNoteDelay_(new QTimer(this)),
      pendingReloadDeadline_(new QTimer(this))
{
    pendingReloadDeadline_->setSingleShot(true);
    pendingReloadDeadline_->setInterval(1000);
    connect(pendingReloadDeadline_, &QTimer::timeout, this, [this] { guarded([this] { startPendingReload(); }); });

    loadingNoteDelay_->setSingleShot(true);
    loadingNoteDelay_->setInterval(LoadingNoteDelayMs);
    connect(loadingNoteDelay_, &QTimer::timeout, this, [this] { setLoadingNote(loading_); });

    // One loader thread, kept: loads run one after another, and its fonts stay loaded.
    loader_->setMaxThreadCount(1);
    loader_->setExpiryTimeout(-1);

    setFont(gridFont());
    setVerticalHeader(rowHeader_);
    setModel(model_);
    setItemDelegate(new SelectionDelegate(this));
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
    rowHeader_->onClick = [this](int section) { guarded([&] { StringGrid1FixedCellClick(0, section + 1); }); };

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultSectionSize(DefaultColWidth);
    columns->setDefaultAlignment(Qt::AlignCenter);
    columns->setFixedHeight(RowHeight);
}

PartsGrid::~PartsGrid()
{
    cancelReload();
    loader_->waitForDone();
}

QFont PartsGrid::gridFont()
{
    return gothicFont(13);
}

void PartsGrid::loadFile(const QString& path, QStringView filterText)
{
    cancelReload();
    RepaintHold hold(this);
    std::optional<PartsListContent> content = readPartsList(path, filterText);
    if (content)
        setContent(std::move(*content));
}

void PartsGrid::reloadFile(const QString& path, QStringView filterText)
{
    cancelReload();
    auto drop = std::make_shared<std::atomic_bool>(false);
    dropReload_ = drop;
    loading_ = true;
    loadingNoteDelay_->start();
    const quint64 generation = ++reloadGeneration_;
    loader_->start([this, path, filter = filterText.toString(), font = font(), drop, generation] {
        if (*drop)
            return;
        auto result = std::make_shared<LoadResult>();
        try {
            result->content = readPartsList(path, filter, *drop);
            if (result->content && !*drop) {
                const PartsListContent& c = *result->content;
                result->widths =
                    measureColumnWidths(c.cells, std::max(1, c.rowCount), std::max(1, c.colCount), loaderMeter(font));
            }
        } catch (...) {
            result->error = std::current_exception();
        }
        if (*drop)
            return;
        // The grid outlives this task (its destructor waits), and a posted call dies with it.
        QMetaObject::invokeMethod(
            this, [this, generation, result] { finishReload(generation, *result); }, Qt::QueuedConnection);
    });
}

void PartsGrid::reloadFileOnceShown(const QString& path, QStringView filterText)
{
    cancelReload();
    loading_ = true;
    pendingReload_ = [this, path, filter = filterText.toString()] { reloadFile(path, filter); };
    pendingReloadDeadline_->start();
}

void PartsGrid::startPendingReload()
{
    if (!pendingReload_)
        return;
    pendingReloadDeadline_->stop();
    // reloadFile drops the pending call through cancelReload: keep it alive meanwhile.
    const std::function<void()> start = std::move(pendingReload_);
    pendingReload_ = nullptr;
    start();
}

void PartsGrid::cancelReload()
{
    pendingReload_ = nullptr;
    pendingReloadDeadline_->stop();
    if (dropReload_)
        *dropReload_ = true;
    dropReload_.reset();
    ++reloadGeneration_;
    loading_ = false;
    loadingNoteDelay_->stop();
    setLoadingNote(false);
}

void PartsGrid::setLoadingNote(bool shown)
{
    if (shown == loadingNoteShown_)
        return;
    loadingNoteShown_ = shown;
    viewport()->update();
}

bool PartsGrid::loadsAfterStartUp(const QString& path)
{
    return QFileInfo(path).size() > StartUpLoadBytes;
}

void PartsGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (pendingReload_)
        QTimer::singleShot(0, this, [this] { guarded([this] { startPendingReload(); }); });
    if (!loadingNoteShown_)
        return;
    QPainter painter(viewport());
    const QString note = QStringLiteral("読み込み中…");
    const QFontMetrics metrics(font());
    QRect box(0, 0, metrics.horizontalAdvance(note) + 24, metrics.height() + 12);
    box.moveCenter(viewport()->rect().center());
    painter.fillRect(box, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, note);
}

void PartsGrid::finishReload(quint64 generation, LoadResult& result)
{
    if (generation != reloadGeneration_)
        return; // a newer load took its place
    dropReload_.reset();
    loading_ = false;
    loadingNoteDelay_->stop();
    setLoadingNote(false);
    guarded([&] {
        if (result.error)
            std::rethrow_exception(result.error);
        if (result.content) {
            RepaintHold hold(this);
            showContent(std::move(*result.content), result.widths);
        }
    });
    emit loaded();
}

bool PartsGrid::waitForLoaded(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (loading_ && !deadline.hasExpired()) {
        QEventLoop loop;
        connect(this, &PartsGrid::loaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !loading_;
}

void PartsGrid::setContent(PartsListContent&& content)
{
    TextWidthMeter meter(font());
    const QList<int> widths =
        measureColumnWidths(content.cells, std::max(1, content.rowCount), std::max(1, content.colCount), meter);
    RepaintHold hold(this);
    showContent(std::move(content), widths);
}

void PartsGrid::showContent(PartsListContent&& content, const QList<int>& widths)
{
    // Freeing a large list takes the window's thread some tens of milliseconds: the loader
    // thread frees it instead.
    loader_->start([previous = std::make_shared<CellStore>(model_->replaceContent(std::move(content)))]() mutable {
        previous.reset();
    });
    numberColumnWidth_ = widths[0];
    rowHeader_->setFixedWidth(numberColumnWidth_);
    for (int c = 1; c < ColCount(); ++c)
        horizontalHeader()->resizeSection(c - 1, widths[c]);

    // The current cell stays where it was, as far as the new grid reaches.
    const int lastCol = ColCount() - 1;
    const int lastRow = RowCount() - 1;
    auto clampCol = [&](int c) { return lastCol < 1 ? 0 : std::clamp(c, 1, lastCol); };
    auto clampRow = [&](int r) { return lastRow < 1 ? 0 : std::clamp(r, 1, lastRow); };
    current_ = heldCell({clampCol(current_.col), clampRow(current_.row)}, rowSelect_);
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
    finishEditing();
    rowSelect_ = on;
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers : CellModeEditTriggers);
    if (on)
        moveCurrent(current_);
}

void PartsGrid::StringGrid1FixedCellClick(int ACol, int ARow)
{
    // Only a data row can be selected: not the column numbers, not a grid without data columns.
    if (ACol != 0 || ARow < 1 || ARow >= RowCount() || ColCount() < 2)
        return;
    selection_ = rowRect(ARow, ColCount());
    current_ = heldCell({ColCount() - 1, ARow}, rowSelect_);
    syncViewCurrent();
    viewport()->update();
}

bool PartsGrid::StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    const GridKeyAction action = gridKeyAction(key, shift, selection_.isSingleCell());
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
        copySelection();
        model_->clearCells(selection_);
        return true;
    case GridKeyAction::Paste:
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
    if (!clipboard().setText(text))
        throw Error(QStringLiteral("クリップボードを開けません"));
    emit cellTextCopied(clipboard().text());
}

void PartsGrid::setClipboard(GridClipboard* clipboard)
{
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
    current_ = heldCell(target, rowSelect_);
    selection_ = selectionFor(current_, rowSelect_, ColCount());
    syncViewCurrent();
    viewport()->update();
}

void PartsGrid::syncViewCurrent()
{
    const QModelIndex index = model_->index(current_.row - 1, current_.col - 1);
    if (!index.isValid() || index == currentIndex())
        return;
    QScopedValueRollback<bool> syncing(syncing_, true);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void PartsGrid::finishEditing()
{
    if (editor_ && state() == QAbstractItemView::EditingState) {
        commitData(editor_);
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
    }
}

} // namespace ordanex

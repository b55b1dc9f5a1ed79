#include "partslist/PartsGrid.h"

#include "common/Error.h"
#include "common/Fonts.h"
#include "common/Messages.h"
#include "partslist/ClipboardText.h"
#include "partslist/PartsListReader.h"
#include "partslist/TextWidthMeter.h"

#include <QDeadlineTimer>
#include <QEventLoop>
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

constexpr int kRowHeight = 22;
constexpr int kGridLineWidth = 3;   // the view draws one pixel, the delegate the rest
constexpr int kDefaultColWidth = 64;
constexpr auto kCellModeEditTriggers = QAbstractItemView::DoubleClicked
    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

// Holds repainting for its scope, whatever ends it.
class RepaintHold {
public:
    explicit RepaintHold(QWidget* widget) : m_widget(widget), m_wasEnabled(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~RepaintHold() { m_widget->setUpdatesEnabled(m_wasEnabled); }
    RepaintHold(const RepaintHold&) = delete;
    RepaintHold& operator=(const RepaintHold&) = delete;

private:
    QWidget* m_widget;
    bool m_wasEnabled;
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

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int section = logicalIndexAt(event->position().toPoint());
        const bool click = event->button() == Qt::LeftButton && section >= 0 && section == m_pressed;
        m_pressed = -1;
        if (click && onClick)
            onClick(section);
    }
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    int m_pressed = -1;
};

// Paints the grid's own selection rectangle and remembers the open in-place editor.
class SelectionDelegate : public QStyledItemDelegate {
public:
    explicit SelectionDelegate(PartsGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        constexpr int extra = kGridLineWidth - 1;
        QStyleOptionViewItem inner(option);
        inner.rect.adjust(0, 0, -extra, -extra);
        QStyledItemDelegate::paint(painter, inner, index);
        const QColor line = QColor::fromRgba(QRgb(m_grid->style()->styleHint(
            QStyle::SH_Table_GridLineColor, &option, m_grid)));
        const QRect r = option.rect;
        painter->fillRect(QRect(r.right() - extra + 1, r.top(), extra, r.height()), line);
        painter->fillRect(QRect(r.left(), r.bottom() - extra + 1, r.width(), extra), line);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        m_grid->m_editor = editor;
        return editor;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_grid->m_selection.contains(index.column() + 1, index.row() + 1))
            option->state |= QStyle::State_Selected;
        else
            option->state &= ~QStyle::State_Selected;
    }

private:
    PartsGrid* m_grid;
};

PartsGrid::PartsGrid(QWidget* parent)
    : QTableView(parent), m_model(new PartsListModel(this)), m_rowHeader(new RowNumberHeader(this)),
      m_loader(new QThreadPool(this))
{
    // One loader thread, kept: loads run one after another, and its fonts stay loaded.
    m_loader->setMaxThreadCount(1);
    m_loader->setExpiryTimeout(-1);

    setFont(gridFont());
    setVerticalHeader(m_rowHeader);
    setModel(m_model);
    setItemDelegate(new SelectionDelegate(this));
    // The grid keeps its own one-rectangle selection; the view selects nothing by itself.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(kCellModeEditTriggers);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    setWordWrap(false);

    m_rowHeader->setMinimumSectionSize(1);
    m_rowHeader->setDefaultSectionSize(kRowHeight);
    m_rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    m_rowHeader->setDefaultAlignment(Qt::AlignCenter);
    m_rowHeader->setFixedWidth(m_numberColumnWidth);
    m_rowHeader->onClick = [this](int section) {
        guarded([&] { StringGrid1FixedCellClick(0, section + 1); });
    };

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultSectionSize(kDefaultColWidth);
    columns->setDefaultAlignment(Qt::AlignCenter);
    columns->setFixedHeight(kRowHeight);
}

PartsGrid::~PartsGrid()
{
    cancelReload();
    m_loader->waitForDone();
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
    m_dropReload = drop;
    m_loading = true;
    const quint64 generation = ++m_reloadGeneration;
    m_loader->start([this, path, filter = filterText.toString(), font = font(), drop, generation] {
        if (*drop)
            return;
        auto result = std::make_shared<LoadResult>();
        try {
            result->content = readPartsList(path, filter, *drop);
            if (result->content && !*drop) {
                const PartsListContent& c = *result->content;
                result->widths = measureColumnWidths(c.cells, std::max(1, c.rowCount),
                                                     std::max(1, c.colCount), loaderMeter(font));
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

void PartsGrid::cancelReload()
{
    if (m_dropReload)
        *m_dropReload = true;
    m_dropReload.reset();
    ++m_reloadGeneration;
    m_loading = false;
}

void PartsGrid::finishReload(quint64 generation, LoadResult& result)
{
    if (generation != m_reloadGeneration)
        return;   // a newer load took its place
    m_dropReload.reset();
    m_loading = false;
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
    while (m_loading && !deadline.hasExpired()) {
        QEventLoop loop;
        connect(this, &PartsGrid::loaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !m_loading;
}

void PartsGrid::setContent(PartsListContent&& content)
{
    TextWidthMeter meter(font());
    const QList<int> widths = measureColumnWidths(content.cells, std::max(1, content.rowCount),
                                                  std::max(1, content.colCount), meter);
    RepaintHold hold(this);
    showContent(std::move(content), widths);
}

void PartsGrid::showContent(PartsListContent&& content, const QList<int>& widths)
{
    m_model->replaceContent(std::move(content));
    m_numberColumnWidth = widths[0];
    m_rowHeader->setFixedWidth(m_numberColumnWidth);
    for (int c = 1; c < ColCount(); ++c)
        horizontalHeader()->resizeSection(c - 1, widths[c]);

    // The current cell stays where it was, as far as the new grid reaches.
    const int lastCol = ColCount() - 1;
    const int lastRow = RowCount() - 1;
    auto clampCol = [&](int c) { return lastCol < 1 ? 0 : std::clamp(c, 1, lastCol); };
    auto clampRow = [&](int r) { return lastRow < 1 ? 0 : std::clamp(r, 1, lastRow); };
    m_current = heldCell({clampCol(m_current.col), clampRow(m_current.row)}, m_rowSelect);
    m_selection = m_rowSelect
        ? rowRect(m_current.row, ColCount())
        : GridRect{clampCol(m_selection.Left), clampRow(m_selection.Top),
                   clampCol(m_selection.Right), clampRow(m_selection.Bottom)};
    syncViewCurrent();
}

int PartsGrid::ColWidths(int col) const
{
    if (col < 0)
        throw IndexError(indexErrorText(col));
    if (col == 0)
        return m_numberColumnWidth;
    if (col >= ColCount())
        return kDefaultColWidth;
    return horizontalHeader()->sectionSize(col - 1);
}

int PartsGrid::DefaultRowHeight() const
{
    return m_rowHeader->defaultSectionSize();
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
    m_rowSelect = on;
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers : kCellModeEditTriggers);
    if (on)
        moveCurrent(m_current);
}

void PartsGrid::StringGrid1FixedCellClick(int ACol, int ARow)
{
    // Only a data row can be selected: not the column numbers, not a grid without data columns.
    if (ACol != 0 || ARow < 1 || ARow >= RowCount() || ColCount() < 2)
        return;
    m_selection = rowRect(ARow, ColCount());
    m_current = heldCell({ColCount() - 1, ARow}, m_rowSelect);
    syncViewCurrent();
    viewport()->update();
}

bool PartsGrid::StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    const GridKeyAction action = gridKeyAction(key, shift, m_selection.isSingleCell());
    if (action != GridKeyAction::PassOn && action != GridKeyAction::Swallow)
        commitOpenEditor();
    switch (action) {
    case GridKeyAction::PassOn:
        return false;
    case GridKeyAction::Swallow:
        return true;
    case GridKeyAction::MoveByEnter:
        moveCurrent(enterTarget(m_current, ColCount(), RowCount()));
        return true;
    case GridKeyAction::ClearSelection:
        m_model->clearCells(m_selection);
        return true;
    case GridKeyAction::Copy:
        copySelection();
        return true;
    case GridKeyAction::Cut:
        copySelection();
        m_model->clearCells(m_selection);
        return true;
    case GridKeyAction::Paste:
        m_model->writeRows(m_selection.Left, m_selection.Top, pastedRows(clipboard().text()));
        return true;
    }
    return false;
}

void PartsGrid::StringGrid1MouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton || m_rowSelect || m_current.col < 1 || m_current.row < 1)
        return;
    commitOpenEditor();
    const QString text = Cells(m_current.col, m_current.row);
    if (text.isEmpty())
        return;
    if (!clipboard().setText(text))
        throw Error(QStringLiteral("クリップボードを開けません"));
    emit cellTextCopied(clipboard().text());
}

void PartsGrid::setClipboard(GridClipboard* clipboard)
{
    m_clipboard = clipboard;
}

GridClipboard& PartsGrid::clipboard()
{
    static SystemClipboard system;
    return m_clipboard ? *m_clipboard : system;
}

void PartsGrid::copySelection()
{
    putTextTwice(clipboard(), copiedText(m_model->cells(), m_selection));
}

void PartsGrid::keyPressEvent(QKeyEvent* event)
{
    guarded([&] {
        const GridCell before = m_current;
        if (StringGrid1KeyDown(event->key(), event->modifiers()))
            event->accept();
        else
            QTableView::keyPressEvent(event);
        if (m_current != before)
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
    if (m_syncing || !current.isValid())
        return;
    guarded([&] { moveCurrent({current.column() + 1, current.row() + 1}); });
}

void PartsGrid::keyboardSearch(const QString&)
{
    // Typing never jumps to a matching cell: in cell mode it edits, in row-select mode nothing.
}

void PartsGrid::moveCurrent(GridCell target)
{
    m_current = heldCell(target, m_rowSelect);
    m_selection = selectionFor(m_current, m_rowSelect, ColCount());
    syncViewCurrent();
    viewport()->update();
}

void PartsGrid::syncViewCurrent()
{
    const QModelIndex index = m_model->index(m_current.row - 1, m_current.col - 1);
    if (!index.isValid() || index == currentIndex())
        return;
    QScopedValueRollback<bool> syncing(m_syncing, true);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void PartsGrid::finishEditing()
{
    if (m_editor && state() == QAbstractItemView::EditingState) {
        commitData(m_editor);
        closeEditor(m_editor, QAbstractItemDelegate::NoHint);
    }
}

} // namespace ordanex

// The mouse: selecting, the context menu, dragging text out and dropping text in.
#include "editor/TextEditor.h"

#include "editor/TextEditorParts.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace ordanex {

using namespace editorview;

namespace {

QString withShortcut(const char* text, QKeySequence::StandardKey key)
{
    QString caption = QCoreApplication::translate("QWidgetTextControl", text);
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    if (!keys.isEmpty())
        caption += u'\t' + keys;
    return caption;
}

// Characters of a word for a double click: neither blanks nor punctuation and symbols, so that a
// run such as 六角ボルトM8x20 is one word; the underscore joins words as in names.
enum class CharClass { Blank, Separator, Word };

CharClass classOf(QChar c)
{
    if (c.isSpace())
        return CharClass::Blank;
    if (c.isPunct() && c.category() != QChar::Punctuation_Connector)
        return CharClass::Separator;
    if (c.isSymbol())
        return CharClass::Separator;
    return CharClass::Word;
}

// The word a double click at x selects: the run of word characters (or of separators) that
// holds x or ends at it; blanks after a word belong to no word.
std::pair<int, int> wordAround(QStringView text, int x)
{
    const int size = int(text.size());
    if (size == 0)
        return {0, 0};
    const auto at = [&](int i) { return classOf(text[i]); };
    int start = x;
    if (!(x == size && at(x - 1) != CharClass::Word)) {
        int p = x < size ? x + 1 : x;
        while (p > 0 && at(p - 1) == CharClass::Blank)
            --p;
        const CharClass kind = p > 0 ? at(p - 1) : CharClass::Word;
        while (p > 0 && at(p - 1) == kind)
            --p;
        start = p;
    }
    int end = start;
    if (end < size) {
        const CharClass kind = at(end);
        if (kind != CharClass::Blank)
            while (end < size && at(end) == kind)
                ++end;
    }
    return {start, end};
}

} // namespace

void TextEditor::offerPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (selectionAvailable() && clipboard->supportsSelection())
        clipboard->setText(model_.text(anchor_, caret_), QClipboard::Selection);
}

void TextEditor::mousePressEvent(QMouseEvent* event)
{
    // A click ends a composition where it was typed, before the caret moves.
    if (!preedit_.isEmpty())
        endComposition();
    const LinePos at = posAt(event->position().toPoint());
    if (event->button() == Qt::MiddleButton) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            setSelection(at, at);
            insertFromMimeData(clipboard->mimeData(QClipboard::Selection));
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        // A right click inside the selection keeps it for the context menu.
        if (!(selectionAvailable() && at >= std::min(anchor_, caret_) && at <= std::max(anchor_, caret_)))
            setSelection(at, at);
        return;
    }
    pressed_ = true;
    pressPoint_ = event->position().toPoint();
    if (tripleClick_.isValid() && !tripleClick_.hasExpired(QGuiApplication::styleHints()->mouseDoubleClickInterval())
        && (pressPoint_ - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        tripleClick_.invalidate();
        // The line with its break, as a triple click does in other editors.
        const LinePos next = at.y + 1 < model_.count() ? LinePos{Line{at.y + 1}, Column{0}}
                                                       : LinePos{Line{at.y}, Column{model_.length(at.y)}};
        setSelection(LinePos{Line{at.y}, Column{0}}, next);
        dragCandidate_ = false;
        pressed_ = false;
        return;
    }
    const bool inSelection = selectionAvailable() && at > std::min(anchor_, caret_) && at < std::max(anchor_, caret_);
    dragCandidate_ = inSelection && !(event->modifiers() & Qt::ShiftModifier);
    if (!dragCandidate_)
        setSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
}

void TextEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (dragCandidate_) {
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance())
            return;
        dragCandidate_ = false;
        pressed_ = false;
        auto* data = new QMimeData;
        data->setText(model_.text(anchor_, caret_));
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        droppedHere_ = false;
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        if (done == Qt::MoveAction && !droppedHere_)
            replaceSelection(QString(), false);
        return;
    }
    dragPoint_ = point;
    setSelection(anchor_, posAt(point));
    // Held past an edge, the text keeps scrolling under the pointer.
    if (viewport()->rect().contains(point))
        autoScroll_.stop();
    else if (!autoScroll_.isActive())
        autoScroll_.start(AutoScrollInterval, this);
}

void TextEditor::autoScrollStep()
{
    if (!pressed_) {
        autoScroll_.stop();
        return;
    }
    // The caret follows the pointer beyond the edge, and making it visible scrolls the text.
    setSelection(anchor_, posAt(dragPoint_));
}

void TextEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (dragCandidate_)
            setSelection(posAt(event->position().toPoint()), posAt(event->position().toPoint()));
        dragCandidate_ = false;
        pressed_ = false;
        autoScroll_.stop();
        offerPrimarySelection();
        emit clicked();
    }
}

void TextEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const LinePos at = posAt(event->position().toPoint());
    const auto [start, end] = wordAround(model_.at(at.y), at.x);
    setSelection(LinePos{Line{at.y}, Column{start}}, LinePos{Line{at.y}, Column{end}});
    pressed_ = false;
    tripleClick_.start();
    tripleClickPoint_ = event->position().toPoint();
}

void TextEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const bool selection = selectionAvailable();
    menu.addAction(withShortcut("&Undo", QKeySequence::Undo), this, &TextEditor::undo)->setEnabled(isUndoAvailable());
    menu.addAction(withShortcut("&Redo", QKeySequence::Redo), this, &TextEditor::redo)->setEnabled(isRedoAvailable());
    menu.addSeparator();
    menu.addAction(withShortcut("Cu&t", QKeySequence::Cut), this, &TextEditor::cut)->setEnabled(selection);
    menu.addAction(withShortcut("&Copy", QKeySequence::Copy), this, &TextEditor::copy)->setEnabled(selection);
    menu.addAction(withShortcut("&Paste", QKeySequence::Paste), this, &TextEditor::paste)
        ->setEnabled(canInsertFromMimeData(QGuiApplication::clipboard()->mimeData()));
    menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"), this,
                   [this] { replaceSelection(QString(), false); })
        ->setEnabled(selection);
    menu.addSeparator();
    menu.addAction(withShortcut("Select All", QKeySequence::SelectAll), this, &TextEditor::selectAll)
        ->setEnabled(!model_.isEmpty());
    menu.exec(event->globalPos());
}

// --- drag and drop ----------------------------------------------------------------------------

void TextEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (!canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (!canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    dropCaret_ = posAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void TextEditor::dragLeaveEvent(QDragLeaveEvent*)
{
    dropCaret_ = LinePos{Line{-1}, Column{-1}};
    viewport()->update();
}

void TextEditor::dropEvent(QDropEvent* event)
{
    dropCaret_ = LinePos{Line{-1}, Column{-1}};
    if (!canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    LinePos at = posAt(event->position().toPoint());
    const QString text = event->mimeData()->text();
    const LinePos selBegin = std::min(anchor_, caret_);
    const LinePos selEnd = std::max(anchor_, caret_);
    const bool moveHere = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (moveHere && at >= selBegin && at <= selEnd) {
        event->ignore();
        viewport()->update();
        return;
    }
    model_.beginGroup();
    if (moveHere) {
        droppedHere_ = true;
        // The text leaves its place first; a drop after it moves up by what left.
        const qsizetype dropOffset = model_.offsetOf(at);
        const qsizetype removed = model_.offsetOf(selEnd) - model_.offsetOf(selBegin);
        const bool after = at > selEnd;
        replaceSelection(QString(), false);
        at = model_.posOf(after ? dropOffset - removed : dropOffset);
    }
    setSelection(at, at);
    replaceSelection(text, false);
    model_.endGroup();
    setSelection(at, caret_);
    event->acceptProposedAction();
}

} // namespace ordanex

/*
 * Presents the editor to assistive tools through Qt's accessible text interfaces. Tools speak in
 * offsets over the whole text, a line break counting as one, and the model's posOf() and
 * offsetOf() convert between these and places. Reading goes to the model or the editor's API, and
 * edits go through TextEditor::replaceRange(), the path that also announces them. No text or
 * offset is kept here, so an offset is good only until the next edit.
 */
#include "editor/TextEditorAccessible.h"

#include "editor/TextEditor.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace ordanex {

namespace {

// Qt asks with an object's class name and then with those of its base classes, so subclasses of
// TextEditor are served too. Null tells Qt to try elsewhere. The name check is what makes the
// static_cast valid.
QAccessibleInterface* editorFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(TextEditor::staticMetaObject.className()) && object && object->isWidgetType())
        return new TextEditorAccessible(static_cast<TextEditor*>(object));
    return nullptr;
}

} // namespace

void installTextEditorAccessible()
{
    // The static initialiser runs once per process, so each further editor finds the factory
    // installed and adds no second one.
    static const bool installed = [] {
        QAccessible::installFactory(editorFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TextEditorAccessible::TextEditorAccessible(TextEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText)
{}

TextEditor* TextEditorAccessible::editor() const
{
    return static_cast<TextEditor*>(widget());
}

// The result travels as void*, so the cast to the exact interface has to happen here: each base
// may sit at a different address within the object.
void* TextEditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextEditorAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString TextEditorAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return editor()->toPlainText();
    return QAccessibleWidget::text(t);
}

void TextEditorAccessible::setText(QAccessible::Text t, const QString& text)
{
    // Only the value is the editor's text; names and descriptions are left to the base class.
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    editor()->replaceRange(0, characterCount(), text);
}

void TextEditorAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // There is at most one selection, with index 0. Any other index, or no selection, leaves both
    // offsets at 0.
    if (selectionIndex != 0 || !editor()->selectionAvailable())
        return;
    *startOffset = editor()->positionOf(editor()->blockBegin());
    *endOffset = editor()->positionOf(editor()->blockEnd());
}

int TextEditorAccessible::selectionCount() const
{
    return editor()->selectionAvailable() ? 1 : 0;
}

void TextEditorAccessible::addSelection(int startOffset, int endOffset)
{
    // The editor holds a single selection, so adding one replaces the current one.
    setSelection(0, startOffset, endOffset);
}

void TextEditorAccessible::removeSelection(int selectionIndex)
{
    // Placing the caret where it already is makes the anchor join it, which drops the selection
    // without moving the caret.
    if (selectionIndex == 0)
        editor()->setCaretXY(editor()->caretXY());
}

void TextEditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const LineModel& model = editor()->model();
    // The end offset becomes the caret, so offsets 9 and 3 select backwards with the caret at 3.
    editor()->setSelection(model.posOf(startOffset), model.posOf(endOffset));
}

int TextEditorAccessible::cursorPosition() const
{
    return editor()->positionOf(editor()->caretXY());
}

void TextEditorAccessible::setCursorPosition(int position)
{
    const LinePos p = editor()->model().posOf(position);
    editor()->setSelection(p, p);
}

QString TextEditorAccessible::text(int startOffset, int endOffset) const
{
    const LineModel& model = editor()->model();
    return model.text(model.posOf(startOffset), model.posOf(endOffset));
}

int TextEditorAccessible::characterCount() const
{
    return int(editor()->model().characterCount());
}

QRect TextEditorAccessible::characterRect(int offset) const
{
    const TextEditor* e = editor();
    const TextCoord place = e->placeOf(offset);
    QRect rect = e->cursorRect(place);
    const QString line = e->line(place.y);
    // place.x counts from 1. At the end of a line there is no character: in "ab", offset 2 gives x
    // = 3, and 2 < 2 fails, so the width of a space is used.
    const QChar c = place.x - 1 < line.size() ? line[place.x - 1] : QChar(u' ');
    // A combining mark may have no advance of its own; the rectangle still gets a width of 1.
    rect.setWidth(std::max(1, QFontMetrics(e->font()).horizontalAdvance(c)));
    return QRect(e->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TextEditorAccessible::offsetAtPoint(const QPoint& point) const
{
    const TextEditor* e = editor();
    const QPoint local = e->viewport()->mapFromGlobal(point);
    // Points outside the viewport answer -1 before posAt() is asked for a place.
    if (!e->viewport()->rect().contains(local))
        return -1;
    return int(e->model().offsetOf(e->posAt(local)));
}

void TextEditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const LineModel& model = editor()->model();
    editor()->scrollToRange(model.posOf(startIndex), model.posOf(endIndex));
}

QString TextEditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                               int* endOffset) const
{
    return textNear(-1, offset, boundaryType, startOffset, endOffset);
}

QString TextEditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                              int* endOffset) const
{
    return textNear(1, offset, boundaryType, startOffset, endOffset);
}

QString TextEditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const
{
    return textNear(0, offset, boundaryType, startOffset, endOffset);
}

// Finds the unit before (-1), at (0) or after (1) the offset. Both out offsets stay -1 and the
// text empty when there is no such unit.
QString TextEditorAccessible::textNear(int direction, int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                       int* endOffset) const
{
    const LineModel& model = editor()->model();
    const int length = int(model.characterCount());
    *startOffset = *endOffset = -1;
    // An offset of -1 stands for the end of the text.
    if (offset == -1)
        offset = length;
    if (offset < 0 || offset > length || type == QAccessible::NoBoundary)
        return QString();
    const int y = model.posOf(offset).y;

    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
        // A line with the break that ends it.
        const int line = y + direction;
        if (line < 0 || line >= model.count())
            return QString();
        *startOffset = int(model.offsetOf(LinePos{Line{line}, Column{0}}));
        *endOffset = std::min(length, *startOffset + int(model.at(line).size()) + 1);
        return model.text(model.posOf(*startOffset), model.posOf(*endOffset));
    }

    // Characters, words and sentences never run across a line break: the lines next to the
    // offset's are all a unit before or after it can reach.
    const int first = std::max(0, y - 1);
    const int last = std::min(model.count() - 1, y + 1);
    // The finder works on `near` alone; base turns its positions back into offsets of the whole
    // text.
    const int base = int(model.offsetOf(LinePos{Line{first}, Column{0}}));
    const QString near =
        model.text(LinePos{Line{first}, Column{0}}, LinePos{Line{last}, Column{int(model.at(last).size())}});
    const int at = offset - base;
    // A unit before needs text in front of the offset and a unit after needs text behind it; the
    // unit at the offset only needs some text.
    if (direction < 0 ? at <= 0 : direction > 0 ? at >= near.size() : near.isEmpty())
        return QString();
    const QTextBoundaryFinder::BoundaryType finderType = type == QAccessible::CharBoundary
        ? QTextBoundaryFinder::Grapheme
        : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                            : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(finderType, near);
    // The finder also stops at boundaries where no unit starts or ends, such as between two
    // spaces; the loops below skip those.
    const auto itemEdge = [&finder] {
        return finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    };
    const int size = int(near.size());
    // The finder reports -1 once it has run off the text, which going forwards means the end.
    const auto place = [&finder, size] { return finder.position() < 0 ? size : int(finder.position()); };
    const auto forwardToEdge = [&] {
        while (finder.toNextBoundary() >= 0 && finder.position() < size && !itemEdge()) {}
        return place();
    };
    finder.setPosition(at);
    int start = 0;
    int end = 0;
    // With characters in "abc" and at = 1, going forwards stops at 2 and then 3, giving "c".
    // Otherwise the start is found first by stepping back to an edge, here 1 itself: the unit at
    // the offset runs on to 2, "b", and the one before steps back to 0, "a".
    if (direction > 0) {
        start = forwardToEdge();
        end = forwardToEdge();
    } else {
        while (!itemEdge() && finder.toPreviousBoundary() > 0) {}
        start = std::max(0, int(finder.position()));
        if (direction < 0) {
            end = start;
            while (finder.toPreviousBoundary() > 0 && !itemEdge()) {}
            start = std::max(0, int(finder.position()));
        } else {
            end = forwardToEdge();
        }
    }
    // mid() takes a length of -1 as everything up to the end, so the ends must be in order.
    if (end < start)
        std::swap(start, end);
    *startOffset = base + start;
    *endOffset = base + end;
    return near.mid(start, end - start);
}

QString TextEditorAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Plain text has no formatting to report, so the whole text is one run with no attributes.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void TextEditorAccessible::deleteText(int startOffset, int endOffset)
{
    editor()->replaceRange(startOffset, endOffset, QString());
}

void TextEditorAccessible::insertText(int offset, const QString& text)
{
    // Two equal offsets make an empty range, so nothing is removed.
    editor()->replaceRange(offset, offset, text);
}

void TextEditorAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    editor()->replaceRange(startOffset, endOffset, text);
}

} // namespace ordanex

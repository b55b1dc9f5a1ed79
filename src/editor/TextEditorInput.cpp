// How a key or an input method's text reaches the text, and how the caret moves by keys.
#include "editor/TextEditor.h"

#include "editor/TextEditorParts.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace ordanex {

using namespace editorview;

namespace {

// What a key's text must be to be typed: a printable character, a private-use one (company
// characters live there), a surrogate pair, or a format character such as ZWJ, which some
// layouts type with Ctrl+Shift.
bool isTypedText(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier))
        return false;
    if (c.isHighSurrogate())
        return text.size() > 1 && text[1].isLowSurrogate();
    return c.isPrint() || c.category() == QChar::Other_PrivateUse;
}

// The next boundary of `type` from x in text[start, end) that `wanted` takes, the text's ends
// always taken; -1 when the answer may lie beyond the window.
int boundaryIn(QTextBoundaryFinder::BoundaryType type, const QString& text, int start, int end, int x, bool forward,
               bool (*wanted)(const QTextBoundaryFinder&))
{
    QTextBoundaryFinder finder(type, text.constData() + start, end - start);
    finder.setPosition(x - start);
    for (;;) {
        const qsizetype at = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        const int place = at < 0 ? (forward ? end : start) : start + int(at);
        if (place == 0 || place == text.size())
            return place;
        // The finder sees a boundary at each end of the window, which the line may not have.
        if (place <= start || place >= end)
            return -1;
        if (wanted(finder))
            return place;
    }
}

// The boundary from x; only a window around x is searched first, as a finder over a whole
// line of a million characters costs milliseconds at every key.
int boundaryFrom(QTextBoundaryFinder::BoundaryType type, const QString& text, int x, bool forward,
                 bool (*wanted)(const QTextBoundaryFinder&))
{
    constexpr int Window = 512;
    const int size = int(text.size());
    if (size > 4 * Window) {
        int start = std::max(0, x - Window);
        int end = std::min(size, x + Window);
        // Never cut a surrogate pair.
        if (start > 0 && text[start].isLowSurrogate())
            --start;
        if (end < size && text[end].isLowSurrogate())
            ++end;
        const int found = boundaryIn(type, text, start, end, x, forward, wanted);
        if (found >= 0)
            return found;
    }
    return boundaryIn(type, text, 0, size, x, forward, wanted);
}

bool anyBoundary(const QTextBoundaryFinder&)
{
    return true;
}

bool startOfWord(const QTextBoundaryFinder& finder)
{
    return finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
}

} // namespace

LinePos TextEditor::characterStep(LinePos from, bool forward) const
{
    const QString text = model_.at(from.y).toString();
    if (forward ? from.x >= text.size() : from.x == 0) {
        if (forward)
            return from.y + 1 < model_.count() ? LinePos{Line{from.y + 1}, Column{0}} : from;
        return from.y > 0 ? LinePos{Line{from.y - 1}, Column{model_.length(from.y - 1)}} : from;
    }
    return LinePos{Line{from.y},
                   Column{boundaryFrom(QTextBoundaryFinder::Grapheme, text, from.x, forward, anyBoundary)}};
}

LinePos TextEditor::codePointBefore(LinePos from) const
{
    if (from.x == 0)
        return characterStep(from, false);
    const QStringView text = model_.at(from.y);
    const bool pair = from.x >= 2 && text[from.x - 1].isLowSurrogate() && text[from.x - 2].isHighSurrogate();
    return LinePos{Line{from.y}, Column{from.x - (pair ? 2 : 1)}};
}

LinePos TextEditor::wordEdge(LinePos from, bool forward) const
{
    const QString text = model_.at(from.y).toString();
    if (forward ? from.x >= text.size() : from.x == 0)
        return characterStep(from, forward);
    // Stop at the start of a word going either way, and at the line's end.
    return LinePos{Line{from.y}, Column{boundaryFrom(QTextBoundaryFinder::Word, text, from.x, forward, startOfWord)}};
}

bool TextEditor::moveByKey(QKeyEvent* event)
{
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int kind;
    };
    enum { Next, Prev, NextWord, PrevWord, Down, Up, Home, End, Top, Bottom, PageDown, PageUp };
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Next},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Prev},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, PrevWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Home},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, End},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, Home},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, End},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Top},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Bottom},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
    };
    for (const Move& m : moves) {
        const bool extend = event->matches(m.select);
        if (!extend && !event->matches(m.move))
            continue;
        LinePos to = caret_;
        int lines = 0;
        switch (m.kind) {
        case Next:
            to = !extend && selectionAvailable() ? std::max(anchor_, caret_) : characterStep(caret_, true);
            break;
        case Prev:
            to = !extend && selectionAvailable() ? std::min(anchor_, caret_) : characterStep(caret_, false);
            break;
        case NextWord:
            to = wordEdge(caret_, true);
            break;
        case PrevWord:
            to = wordEdge(caret_, false);
            break;
        case Down:
            lines = 1;
            break;
        case Up:
            lines = -1;
            break;
        case PageDown:
            lines = visibleLineCount();
            break;
        case PageUp:
            lines = -visibleLineCount();
            break;
        case Home:
            to = LinePos{Line{caret_.y}, Column{0}};
            break;
        case End:
            to = LinePos{Line{caret_.y}, Column{model_.length(caret_.y)}};
            break;
        case Top:
            to = LinePos{};
            break;
        case Bottom:
            to = LinePos{Line{model_.count() - 1}, Column{model_.length(model_.count() - 1)}};
            break;
        }
        if (lines != 0) {
            if (preferredX_ < 0)
                preferredX_ = xOf(caret_) + horizontalScrollBar()->value() - TextLeft;
            const int y = std::clamp(caret_.y + lines, 0, model_.count() - 1);
            if (y == caret_.y)
                to = lines > 0 ? LinePos{Line{y}, Column{model_.length(y)}} : LinePos{Line{y}, Column{0}};
            else
                to =
                    LinePos{Line{y},
                            Column{layoutLine(y).lineAt(0).xToCursor(preferredX_, QTextLine::CursorBetweenCharacters)}};
            if (m.kind == PageDown || m.kind == PageUp)
                verticalScrollBar()->setValue(verticalScrollBar()->value() + lines);
            moveCaret(to, extend);
        } else {
            preferredX_ = -1;
            moveCaret(to, extend);
            preferredX_ = -1;
        }
        if (extend)
            offerPrimarySelection();
        return true;
    }
    return false;
}

bool TextEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor's own keys win over the window's shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const bool typing = isTypedText(key)
            && (mods == Qt::NoModifier || mods == (Qt::ControlModifier | Qt::AltModifier)
                || key->text().front().category() == QChar::Other_Format);
        if (typing || key == QKeySequence::Copy || key == QKeySequence::Cut || key == QKeySequence::Paste
            || key == QKeySequence::Undo || key == QKeySequence::Redo || key == QKeySequence::SelectAll
            || key == QKeySequence::Delete || key == QKeySequence::DeleteStartOfWord
            || key == QKeySequence::DeleteEndOfWord || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Home
            || key->key() == Qt::Key_End || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right
            || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextEditor::keyPressEvent(QKeyEvent* event)
{
    if (moveByKey(event))
        return;
    if (event == QKeySequence::Undo) {
        undo();
    } else if (event == QKeySequence::Redo) {
        redo();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Delete || event->key() == Qt::Key_Backspace
               || event == QKeySequence::DeleteEndOfWord || event == QKeySequence::DeleteStartOfWord) {
        if (!selectionAvailable()) {
            LinePos other;
            if (event == QKeySequence::DeleteEndOfWord)
                other = wordEdge(caret_, true);
            else if (event == QKeySequence::DeleteStartOfWord)
                other = wordEdge(caret_, false);
            else if (event == QKeySequence::Delete)
                other = characterStep(caret_, true);
            else
                // Backspace takes one code point, so that a mark typed last can be taken back alone.
                other = codePointBefore(caret_);
            anchor_ = other;
        }
        if (selectionAvailable())
            replaceSelection(QString(), false);
    } else if (event == QKeySequence::InsertParagraphSeparator || event == QKeySequence::InsertLineSeparator) {
        replaceSelection(QStringLiteral("\n"), false);
    } else if (event->key() == Qt::Key_Tab && tabInsertsTab_ && !(event->modifiers() & Qt::ControlModifier)) {
        replaceSelection(QStringLiteral("\t"), true);
    } else {
        if (!isTypedText(event)) {
            event->ignore();
            return;
        }
        replaceSelection(event->text(), true);
    }
    event->accept();
}

void TextEditor::keyReleaseEvent(QKeyEvent* event)
{
    QAbstractScrollArea::keyReleaseEvent(event);
    // A held key repeats its press; the release that counts is the last one.
    if (!event->isAutoRepeat())
        emit keyReleased(event->key());
}

void TextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const int start = std::max(0, caret_.x + event->replacementStart());
        anchor_ = model_.clamp(LinePos{Line{caret_.y}, Column{start}});
        caret_ = model_.clamp(LinePos{Line{caret_.y}, Column{start + event->replacementLength()}});
    }
    if (!event->commitString().isEmpty() || (selectionAvailable() && event->replacementLength() > 0))
        replaceSelection(event->commitString(), true);
    preedit_ = event->preeditString();
    preeditLayout_.reset();
    preeditCursor_ = int(preedit_.size());
    preeditFormats_.clear();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = a.start;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                preeditFormats_.append(QTextLayout::FormatRange{caret_.x + a.start, a.length, format});
        }
    }
    if (preeditFormats_.isEmpty() && !preedit_.isEmpty()) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        preeditFormats_.append(QTextLayout::FormatRange{caret_.x, int(preedit_.size()), underline});
    }
    ensureCaretVisible();
    viewport()->update();
    // The candidate window follows the caret in the pending text.
    updateMicroFocus(Qt::ImCursorRectangle);
    event->accept();
}

void TextEditor::endComposition()
{
    // The method commits through an input method event, at the caret where it was typed.
    QGuiApplication::inputMethod()->commit();
    dropComposition();
}

void TextEditor::dropComposition()
{
    if (preedit_.isEmpty())
        return;
    // A method that kept its text forgets it, so that it does not land later elsewhere.
    QGuiApplication::inputMethod()->reset();
    preedit_.clear();
    preeditFormats_.clear();
    preeditLayout_.reset();
    viewport()->update();
}

QVariant TextEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QPoint offset = viewport()->geometry().topLeft();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect().translated(offset);
    case Qt::ImAnchorRectangle:
        return cursorRect(toTextCoord(anchor_)).translated(offset);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return caret_.x;
    case Qt::ImAnchorPosition:
        return anchor_.y == caret_.y ? anchor_.x : caret_.x;
    case Qt::ImSurroundingText:
        return model_.at(caret_.y).toString();
    case Qt::ImCurrentSelection:
        return anchor_.y == caret_.y ? model_.text(anchor_, caret_) : QString();
    case Qt::ImAbsolutePosition:
        return qlonglong(model_.offsetOf(caret_));
    case Qt::ImTextBeforeCursor:
        return model_.at(caret_.y).first(caret_.x).toString();
    case Qt::ImTextAfterCursor:
        return model_.at(caret_.y).sliced(caret_.x).toString();
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImReadOnly:
        return false;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace ordanex

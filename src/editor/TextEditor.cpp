/*
 * Holds the text in model_ and the selection as two model places, anchor_ and caret_, which are
 * equal when nothing is selected. Places from callers count from 1, are turned into model places
 * counting from 0 and are clamped before they are stored. A change of the selection alone goes
 * through setSelection(), while a change of the text ends in edited(), which brings scroll bars,
 * painting and caret into line with the model. For assistive tools, whatever describes the old
 * text has to be read before the model changes, and the inserted text after it.
 */
#include "editor/TextEditor.h"

#include "common/Fonts.h"
#include "editor/TextEditorAccessible.h"
#include "editor/TextEditorParts.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace ordanex {

using namespace editorview;

namespace {

const QColor TextColour(Qt::white);
const QColor GroundColour(0x1e, 0x1e, 0x1e);

QFont editorFont()
{
    return gothicFont(15);
}

} // namespace

TextEditor::TextEditor(QWidget* parent) : QAbstractScrollArea(parent), gutter_(new LineNumberGutter(this))
{
    // Comes first so that the factory is in place before Qt is asked for this widget's accessible
    // interface.
    installTextEditorAccessible();
    setFont(editorFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Text, TextColour);
    colours.setColor(QPalette::Base, GroundColour);
    setPalette(colours);
    // Without this attribute Qt sends the widget no input method events, and Japanese text could
    // not be composed.
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(1);
    // The flag is false already; the call is made for the focus policy that goes with it.
    setTabInsertsTab(false);
    updateMetrics();
}

TextEditor::~TextEditor() = default;

void TextEditor::setTabInsertsTab(bool on)
{
    tabInsertsTab_ = on;
    // ClickFocus takes the editor out of the Tab chain but still lets a click focus it;
    // StrongFocus allows both.
    setFocusPolicy(on ? Qt::ClickFocus : Qt::StrongFocus);
}

void TextEditor::setHighlightCurrentLine(bool on)
{
    highlightCurrentLine_ = on;
    viewport()->update();
}

bool TextEditor::focusNextPrevChild(bool next)
{
    // False means that the focus did not move, so QWidget goes on to deliver the Tab key as an
    // ordinary key press.
    if (tabInsertsTab_)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// --- text -------------------------------------------------------------------------------------

QStringList TextEditor::lines() const
{
    return model_.isEmpty() ? QStringList() : model_.store().toStringList();
}

int TextEditor::lineCount() const
{
    return model_.isEmpty() ? 0 : model_.count();
}

QString TextEditor::line(int y) const
{
    // Valid lines run from 1 to lineCount(), and y - 1 is the model's index. In an empty editor
    // lineCount() is 0, so even line(1) returns here.
    if (y < 1 || y > lineCount())
        return QString();
    return model_.at(y - 1).toString();
}

QString TextEditor::toPlainText() const
{
    return model_.store().joined(u'\n');
}

void TextEditor::setLines(const QStringList& lines)
{
    setLineStore(LineStore::fromStrings(lines));
}

void TextEditor::setLineStore(const LineStore& lines)
{
    // Pending input belongs to the old caret place, so it goes before the text under it is
    // replaced.
    dropComposition();
    const qsizetype before = model_.characterCount();
    // The model receives the old selection along with the new store, so this must run before the
    // next statement resets anchor_ and caret_.
    model_.setStore(lines, LineModel::Selection{anchor_, caret_});
    caret_ = anchor_ = LinePos{};
    model_.setSelectionAfter(LineModel::Selection{});
    // The change covers the whole text: replacing 5 characters by 3 gives {0, 5, 3}.
    textReplaced(LineModel::Change{0, before, model_.characterCount()});
}

void TextEditor::replaceLineStoreWithoutUndo(const LineStore& lines, LineModel::Breaks breaks)
{
    dropComposition();
    // Both counts serve the accessibility event alone, and textReplaced() ignores the change when
    // no assistive tool is active, so 0 will do then.
    const qsizetype before = QAccessible::isActive() ? model_.characterCount() : 0;
    model_.resetStore(lines, breaks);
    caret_ = anchor_ = LinePos{};
    textReplaced(LineModel::Change{0, before, QAccessible::isActive() ? model_.characterCount() : 0});
}

void TextEditor::textReplaced(const LineModel::Change& change)
{
    // The offsets in `change` are looked up in the new text, so the model must already hold it
    // when this runs.
    if (QAccessible::isActive()) {
        // What went is told by its length only, as other editors do: its text is gone.
        const QString inserted = model_.text(model_.posOf(change.from), model_.posOf(change.from + change.inserted));
        notifyTextChange(change.from, QString(change.removed, u' '), inserted);
    }
    edited(LinePos{});
}

// Works for either direction of selection by sorting the two ends first. With no selection, from
// equals to and the text is inserted at the caret. The removed text and its offset are fetched
// before model_.replace(), since they cannot be read from the model afterwards.
void TextEditor::replaceSelection(const QString& text, bool typing)
{
    const LinePos from = std::min(anchor_, caret_);
    const LinePos to = std::max(anchor_, caret_);
    const bool tell = QAccessible::isActive();
    const QString removed = tell ? model_.text(from, to) : QString();
    const qsizetype offset = tell ? model_.offsetOf(from) : 0;
    const LinePos end = model_.replace(from, to, text, LineModel::Selection{anchor_, caret_}, typing);
    caret_ = anchor_ = end;
    // The inserted text is read back from the model, so the event reports what the model now holds
    // between the two places.
    if (tell)
        notifyTextChange(offset, removed, model_.text(from, end));
    edited(from);
}

void TextEditor::replaceRange(qsizetype start, qsizetype end, const QString& text)
{
    // The fields are set directly, not through setSelection(), so that no caret event or scrolling
    // happens for a selection that exists only for this edit. Equal offsets make a pure insertion.
    anchor_ = model_.posOf(start);
    caret_ = model_.posOf(end);
    replaceSelection(text, false);
}

// The common end of text changes. model_, anchor_ and caret_ must hold their new values by now,
// because the steps below measure and scroll by them.
void TextEditor::edited(LinePos changedFrom)
{
    Q_UNUSED(changedFrom);
    preeditLayout_.reset();
    preferredX_ = -1;
    updateGutterWidth();
    // Precedes the scrolling to the caret: a scroll bar limits its value to its range, so a caret
    // on a newly added line could lie beyond the old range.
    updateScrollBars();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    gutter_->update();
    caretMoved();
}

void TextEditor::notifyTextChange(qsizetype offset, const QString& removed, const QString& inserted)
{
    QAccessibleTextUpdateEvent event(this, int(offset), removed, inserted);
    QAccessible::updateAccessibility(&event);
}

// --- caret and selection ----------------------------------------------------------------------

int TextEditor::caretY() const
{
    return caret_.y + 1;
}

void TextEditor::setCaretY(int y)
{
    setCaretXY(TextCoord{Column{caretXY().x}, Line{y}});
}

TextCoord TextEditor::caretXY() const
{
    return toTextCoord(caret_);
}

void TextEditor::setCaretXY(TextCoord place)
{
    setSelection(model_.clamp(toLinePos(place)), model_.clamp(toLinePos(place)));
}

TextCoord TextEditor::blockBegin() const
{
    return toTextCoord(std::min(anchor_, caret_));
}

TextCoord TextEditor::blockEnd() const
{
    return toTextCoord(std::max(anchor_, caret_));
}

// An end that is passed collapses the selection. With characters 3 to 8 selected, a begin of 10
// makes end max(10, 8) = 10, so both ends land on 10; a begin of 5 gives 5 to 8. Which end holds
// the caret is noted first and kept. Without a selection the caret counts as the end.
void TextEditor::setBlockBegin(TextCoord place)
{
    const bool caretAtBegin = selectionAvailable() && caret_ < anchor_;
    const LinePos begin = model_.clamp(toLinePos(place));
    const LinePos end = std::max(begin, std::max(anchor_, caret_));
    caretAtBegin ? setSelection(end, begin) : setSelection(begin, end);
}

// The mirror of setBlockBegin(): with 5 to 8 selected, an end of 2 makes begin min(2, 5) = 2 and
// collapses the selection there.
void TextEditor::setBlockEnd(TextCoord place)
{
    const bool caretAtBegin = selectionAvailable() && caret_ < anchor_;
    const LinePos end = model_.clamp(toLinePos(place));
    const LinePos begin = std::min(end, std::min(anchor_, caret_));
    caretAtBegin ? setSelection(end, begin) : setSelection(begin, end);
}

QString TextEditor::selectedText() const
{
    return model_.text(std::min(anchor_, caret_), std::max(anchor_, caret_), QChar::ParagraphSeparator);
}

void TextEditor::select(TextCoord anchor, TextCoord caret)
{
    setSelection(toLinePos(anchor), toLinePos(caret));
}

// Clamps both places itself, so callers may pass places outside the text. Equal places leave a
// bare caret.
void TextEditor::setSelection(LinePos anchor, LinePos caret)
{
    anchor_ = model_.clamp(anchor);
    caret_ = model_.clamp(caret);
    preeditLayout_.reset();
    preferredX_ = -1;
    model_.closeMerge();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    caretMoved();
}

// setSelection() resets preferredX_ to -1, so its value is saved around the call and survives a
// run of caret moves. Without keepAnchor the anchor follows the caret and the selection is
// dropped.
void TextEditor::moveCaret(LinePos to, bool keepAnchor)
{
    const int preferred = preferredX_;
    setSelection(keepAnchor ? anchor_ : to, to);
    preferredX_ = preferred;
}

void TextEditor::caretMoved()
{
    // Input methods need the caret's new place whether or not an assistive tool is listening, so
    // this precedes the return below.
    updateMicroFocus();
    if (!QAccessible::isActive())
        return;
    if (selectionAvailable()) {
        QAccessibleTextSelectionEvent event(this, int(model_.offsetOf(std::min(anchor_, caret_))),
                                            int(model_.offsetOf(std::max(anchor_, caret_))));
        // The event assumes the cursor at the selection's end. With the anchor at offset 9 and the
        // caret at 3, the range is 3 to 9 but the cursor must be told as 3.
        event.setCursorPosition(int(model_.offsetOf(caret_)));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(this, int(model_.offsetOf(caret_)));
        QAccessible::updateAccessibility(&event);
    }
}

void TextEditor::selectAll()
{
    setSelection(LinePos{}, LinePos{Line{model_.count() - 1}, Column{model_.length(model_.count() - 1)}});
    offerPrimarySelection();
}

void TextEditor::scrollToRange(LinePos from, LinePos to)
{
    // The start is made visible last, so it wins when the stretch is larger than the viewport.
    ensureVisible(model_.clamp(to));
    ensureVisible(model_.clamp(from));
}

void TextEditor::refresh()
{
    viewport()->update();
    gutter_->update();
}

int TextEditor::positionOf(TextCoord place) const
{
    if (place.y < 1)
        return 0;
    return int(model_.offsetOf(model_.clamp(toLinePos(place))));
}

TextCoord TextEditor::placeOf(int position) const
{
    return toTextCoord(model_.posOf(position));
}

// --- search -----------------------------------------------------------------------------------

int TextEditor::searchReplace(const QString& search, const QString& replace, SearchOptions options)
{
    if (model_.isEmpty()) {
        // Nothing to find, but an invalid expression is still the operator's to hear about.
        [[maybe_unused]] const TextMatcher compiled(search, replace, options, searchEngine_);
        return 0;
    }
    const LineStore& source = model_.store();
    const EditorPlace place{caret_, std::min(anchor_, caret_), std::max(anchor_, caret_)};
    const LineModel::Selection before{anchor_, caret_};
    // Both flags are needed here; ssoReplaceAll without ssoReplace takes the single-match path
    // below.
    if (options.testFlag(ssoReplace) && options.testFlag(ssoReplaceAll)) {
        LinesReplacement r = replaceAllLines(source, search, replace, options, searchEngine_, place);
        // Returns before the model is touched, so a search without matches adds no undo step and
        // leaves the selection alone.
        if (r.count == 0)
            return 0;
        // Stays at its defaults when no assistive tool is active, as the model then gets a null
        // pointer; textReplaced() does not read it in that case.
        LineModel::Change change;
        model_.replaceText(r.text, r.first, r.oldCount, r.newCount, before, LineModel::Selection{r.caret, r.caret},
                           QAccessible::isActive() ? &change : nullptr);
        // Clamped only now, because the place refers to the text after the replacement.
        caret_ = anchor_ = model_.clamp(r.caret);
        textReplaced(change);
        return r.count;
    }
    const SearchOutcome outcome = searchText(source, search, replace, options, searchEngine_, place);
    if (outcome.count == 0)
        return 0;
    if (!outcome.replaces) {
        if (options.testFlag(ssoBackwards))
            setSelection(outcome.end, outcome.begin);
        else
            setSelection(outcome.begin, outcome.end);
        return outcome.count;
    }
    // The match becomes the selection, which is what replaceSelection() replaces and what it hands
    // the model as the selection before the edit.
    anchor_ = outcome.begin;
    caret_ = outcome.end;
    replaceSelection(outcome.newText, false);
    // replaceSelection() leaves the caret behind the new text, while the search may want it
    // elsewhere. The model is then told the clamped place as the selection after this edit.
    setSelection(model_.clamp(outcome.caret), model_.clamp(outcome.caret));
    model_.setSelectionAfter(LineModel::Selection{caret_, caret_});
    return outcome.count;
}

// --- undo and the clipboard -------------------------------------------------------------------

void TextEditor::undo()
{
    // Checked before dropComposition(), so an undo with nothing to undo does not disturb pending
    // input.
    if (!model_.canUndo())
        return;
    dropComposition();
    LineModel::Change change;
    const LineModel::Selection s = model_.undo(QAccessible::isActive() ? &change : nullptr);
    // Both ends are restored before textReplaced(), which scrolls to the caret and reports it.
    anchor_ = s.anchor;
    caret_ = s.caret;
    textReplaced(change);
}

void TextEditor::redo()
{
    if (!model_.canRedo())
        return;
    dropComposition();
    LineModel::Change change;
    const LineModel::Selection s = model_.redo(QAccessible::isActive() ? &change : nullptr);
    anchor_ = s.anchor;
    caret_ = s.caret;
    textReplaced(change);
}

void TextEditor::copy()
{
    // Without a selection the clipboard keeps what it had.
    if (selectionAvailable())
        QGuiApplication::clipboard()->setText(model_.text(anchor_, caret_));
}

void TextEditor::cut()
{
    if (!selectionAvailable())
        return;
    // Must precede the replacement, which removes the selected text and collapses the selection.
    copy();
    replaceSelection(QString(), false);
}

void TextEditor::paste()
{
    insertFromMimeData(QGuiApplication::clipboard()->mimeData());
}

bool TextEditor::canInsertFromMimeData(const QMimeData* source) const
{
    if (!source)
        return false;
    // Dropped files belong to the main window, which loads them; the editor must not paste their paths.
    if (source->hasUrls()) {
        // One local file among the URLs is enough to refuse the data; a list of web links alone
        // goes on to the text check.
        const QList<QUrl> urls = source->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
            return false;
    }
    return source->hasText();
}

void TextEditor::insertFromMimeData(const QMimeData* source)
{
    // The check also covers null, so paste() can pass on the clipboard's data without looking at
    // it.
    if (canInsertFromMimeData(source))
        replaceSelection(source->text(), false);
}

} // namespace ordanex

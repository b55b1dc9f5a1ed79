#pragma once

#include "editor/EditorSearch.h"
#include "editor/LineLayoutCache.h"
#include "editor/LineModel.h"
#include "editor/TextCoord.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextLayout>

#include <memory>

class QMimeData;

namespace ordanex {

class LineNumberGutter;

// The plain-text editor of the paste area and the work area: line numbers in a gutter, the
// Japanese gothic face at 15 pixels in white on a dark ground, no line wrapping. Places at its
// API are TextCoord, (character, line) from 1; the model's LinePos (line, column from 0) stays
// inside.
// The text lives in a LineModel and the widget lays out and paints only the lines in view, so
// that a paste or a whole-text replacement of a million lines costs no more than finding their
// ends. Typing, input methods, caret keys, selection with mouse and Shift, the clipboard, drag
// and drop of text, undo and redo and a context menu are the editor's own; assistive tools
// read and edit it through its accessible text interface.
// Where its parts live: TextEditor.cpp the text, caret, selection, search, undo and clipboard;
// TextEditorInput.cpp keys, input methods and moving the caret by keys; TextEditorMouse.cpp
// clicks, the context menu, drag and drop; TextEditorLayout.cpp places <-> points and scroll
// ranges over LineLayoutCache; TextEditorView.cpp painting and the caret's blink;
// TextEditorAccessible.cpp what assistive tools read.
class TextEditor : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TextEditor(QWidget* parent = nullptr);
    ~TextEditor() override;

    // The work area's way with Tab: the key inserts a tab character, and moving the focus with
    // Tab passes the editor by. Off (the default), Tab moves the focus like in any other control.
    void setTabInsertsTab(bool on);
    bool tabInsertsTab() const { return tabInsertsTab_; }

    // The caret's line on a lighter ground, as editors show the active line. Off by default.
    void setHighlightCurrentLine(bool on);
    bool highlightCurrentLine() const { return highlightCurrentLine_; }

    // An empty editor has no lines; otherwise one line per paragraph of the text.
    QStringList lines() const;
    int lineCount() const;
    // Line y (from 1); the empty string when there is no such line.
    QString line(int y) const;
    // Replaces the whole text in one undo step; the caret goes to the start.
    void setLines(const QStringList& lines);
    void setLineStore(const LineStore& lines);
    // Replaces the whole text and forgets the undo history with what it held; the caret goes
    // to the start.
    void replaceLineStoreWithoutUndo(const LineStore& lines, LineModel::Breaks breaks = LineModel::Breaks::MayHold);
    const LineModel& model() const { return model_; }

    // The text with lines joined by '\n'.
    QString toPlainText() const;

    int caretY() const;
    void setCaretY(int y);
    TextCoord caretXY() const;
    // Moves the caret, drops the selection and scrolls the caret into view.
    void setCaretXY(TextCoord place);

    // The selection's start and end, in text order; both equal the caret without a selection.
    TextCoord blockBegin() const;
    TextCoord blockEnd() const;
    // Moves one end of the selection; when it passes the other end, that end moves with it.
    // The caret stays at the end of the selection where it was.
    void setBlockBegin(TextCoord place);
    void setBlockEnd(TextCoord place);
    bool selectionAvailable() const { return anchor_ != caret_; }
    // The selected text, lines joined by U+2029 as the clipboard's rich text has them.
    QString selectedText() const;
    // Selects from `anchor` to `caret` and scrolls the caret into view.
    void select(TextCoord anchor, TextCoord caret);

    // Repaints the text and the gutter.
    void refresh();

    void setSearchEngine(SearchEngine engine) { searchEngine_ = engine; }
    SearchEngine searchEngine() const { return searchEngine_; }
    // Searches or replaces with the chosen engine and returns the number of matches found
    // (0 or 1) or replaced. A match is selected and scrolled into view, the caret at its end
    // (forwards) or start (backwards). Replacing all is one undo step. An invalid regular
    // expression throws ordanex::Error and leaves the text as it was.
    int searchReplace(const QString& search, const QString& replace, SearchOptions options);

    // Text position <-> place; places outside the text are pulled onto its nearest end.
    int positionOf(TextCoord place) const;
    TextCoord placeOf(int position) const;

    int gutterWidth() const;
    qreal tabStopDistance() const { return tabStop_; }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // What an input method is composing at the caret, not yet in the text.
    QString preeditText() const { return preedit_; }

    // The caret (or a place) as a rectangle in the viewport.
    QRect cursorRect() const;
    QRect cursorRect(TextCoord place) const;

    bool isUndoAvailable() const { return model_.canUndo(); }
    bool isRedoAvailable() const { return model_.canRedo(); }
    void clearUndoHistory() { model_.clearHistory(); }

    // Replaces the text between two offsets, for the accessible interface.
    void replaceRange(qsizetype start, qsizetype end, const QString& text);

public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();

signals:
    // A click of the left mouse button in the text.
    void clicked();
    // A key released while the editor has the focus.
    void keyReleased(int key);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const;

private:
    friend class LineNumberGutter;
    friend class TextEditorAccessible;

    // A line laid out for painting or hit testing, the input method's pending text included.
    // Valid until the next call.
    const QTextLayout& layoutLine(int y) const;
    int lineHeight() const { return lineHeight_; }
    int firstVisibleLine() const;
    int visibleLineCount() const;
    int lineTop(int y) const;
    LinePos posAt(QPoint viewportPoint) const;
    int xOf(LinePos p) const;
    // The model's places (from 0) stay inside the editor; its API speaks TextCoord (from 1).
    void setSelection(LinePos anchor, LinePos caret);
    // Scrolls both ends of a stretch into view, the caret and selection untouched.
    void scrollToRange(LinePos from, LinePos to);
    // Replaces the selection by `text` and leaves the caret after it.
    void replaceSelection(const QString& text, bool typing);
    void edited(LinePos changedFrom);
    void moveCaret(LinePos to, bool keepAnchor);
    void caretMoved();
    void ensureCaretVisible();
    void updateScrollBars();
    int longestLineWidth();
    void updateGutterWidth();
    void updateMetrics();
    void restartBlink();
    void paintGutter(QPaintEvent* event);
    bool moveByKey(QKeyEvent* event);
    LinePos wordEdge(LinePos from, bool forward) const;
    // The next or previous place between characters as the reader sees them (grapheme clusters).
    LinePos characterStep(LinePos from, bool forward) const;
    LinePos codePointBefore(LinePos from) const;
    void insertFromMimeData(const QMimeData* source);
    // The selection becomes the X11 primary selection, where the window system has one.
    void offerPrimarySelection();
    void autoScrollStep();
    // The input method's pending text is committed, or dropped if the method keeps it.
    void endComposition();
    void dropComposition();
    void ensureVisible(LinePos p);
    void notifyTextChange(qsizetype offset, const QString& removed, const QString& inserted);
    // Tells assistive tools of a change the model reported, and redraws.
    void textReplaced(const LineModel::Change& change);

    LineModel model_;
    mutable LineLayoutCache layouts_;
    mutable std::unique_ptr<QTextLayout> preeditLayout_;
    LinePos caret_;
    LinePos anchor_;
    LineNumberGutter* gutter_;
    bool tabInsertsTab_ = false;
    bool highlightCurrentLine_ = false;
    SearchEngine searchEngine_ = SearchEngine::Plain;
    int gutterDigits_ = 0;
    int lineHeight_ = 16;
    qreal tabStop_ = 32;
    int contentWidth_ = 0;
    int widthLineY_ = 0;
    QString widthLine_;
    int widthLineWidth_ = -1;
    int preferredX_ = -1;
    bool caretShown_ = true;
    QBasicTimer blink_;
    QString preedit_;
    int preeditCursor_ = 0;
    QList<QTextLayout::FormatRange> preeditFormats_;
    bool pressed_ = false;
    QBasicTimer autoScroll_;
    QPoint dragPoint_;
    QElapsedTimer tripleClick_;
    QPoint tripleClickPoint_;
    bool dragCandidate_ = false;
    bool droppedHere_ = false;
    QPoint pressPoint_;
    LinePos dropCaret_{Line{-1}, Column{-1}};
};

} // namespace ordanex

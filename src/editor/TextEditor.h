#pragma once

#include "editor/TextCoord.h"
#include "editor/TextSearch.h"

#include <QPlainTextEdit>
#include <QStringList>

namespace ordanex {

class LineNumberGutter;

// The plain-text editor of the paste area and the work area: line numbers in a gutter, the
// Japanese gothic face at 15 pixels in white on a dark ground, no line wrapping. Typing, the
// clipboard, undo and selection are the text edit's own. Positions are (character, line) from 1.
// Large texts stay cheap: the gutter paints only the visible lines and whole-text edits are
// one document operation.
class TextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextEditor(QWidget* parent = nullptr);

    // The work area's way with Tab: the key inserts a tab character, and moving the focus with
    // Tab passes the editor by. Off (the default), Tab moves the focus like in any other control.
    void setTabInsertsTab(bool on);
    bool tabInsertsTab() const { return tabInsertsTab_; }

    // An empty editor has no lines; otherwise one line per paragraph of the text.
    QStringList lines() const;
    int lineCount() const;
    // Line y (from 1); the empty string when there is no such line.
    QString line(int y) const;
    // Replaces the whole text in one undo step; the caret goes to the start.
    void setLines(const QStringList& lines);
    // Replaces the whole text and forgets the undo history with what it held; the caret goes
    // to the start.
    void replaceLinesWithoutUndo(const QStringList& lines);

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
    bool selectionAvailable() const { return textCursor().hasSelection(); }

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

signals:
    // A click of the left mouse button in the text.
    void clicked();
    // A key released while the editor has the focus.
    void keyReleased(int key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    friend class LineNumberGutter;
    void paintGutter(QPaintEvent* event);
    void updateGutterWidth();
    void updateGutter(const QRect& rect, int dy);
    void applyTabWidth();
    void selectRange(int anchor, int position);

    LineNumberGutter* gutter_;
    bool tabInsertsTab_ = false;
    SearchEngine searchEngine_ = SearchEngine::Plain;
    int gutterDigits_ = 0;
};

} // namespace ordanex

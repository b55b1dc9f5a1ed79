#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace ordanex {

class TextEditor;
class TkensakuForm;

// The answers of the search dialog, kept until the program ends.
struct SearchState {
    QString searchText;
    QString replaceText;
    bool backwards = false;
    bool matchCase = false;
    bool wholeWords = false;
    bool fromCaret = false;
    bool selectedOnly = false;
    bool regex = false;
};

// Search and replace in the paste area, owned by the main window. The window's handlers call:
// Ctrl+F and "検索 (F3)": RunSearchDialog(false); Ctrl+R and "置換 (Ctrl+R)": RunSearchDialog(true);
// F3: SearchInPasteArea(false, false); Shift+F3: SearchInPasteArea(false, true).
// Errors (an invalid regular expression) propagate to the caller's guard.
class PasteAreaSearch : public QObject {
    Q_OBJECT

public:
    // `mainWindow` leaves the topmost layer to the dialog while it is open; `dialog` is the
    // window's search dialog, which the window owns.
    PasteAreaSearch(QWidget* mainWindow, TextEditor* pasteArea, TkensakuForm* dialog, QObject* parent = nullptr);

    // Shows the dialog, takes over its answers on OK and runs the first search.
    void RunSearchDialog(bool replace);
    // One search or replace-all with the stored state; nothing found: beep, selection collapsed.
    void SearchInPasteArea(bool replace, bool backwards);

    const SearchState& state() const { return state_; }
    TkensakuForm* dialog() const { return dialog_; }

    // False: a search covers the whole text; true: it goes on from the caret.
    bool FSearchFromCaret = false;

private:
    QPointer<QWidget> mainWindow_;
    TextEditor* pasteArea_;
    QPointer<TkensakuForm> dialog_;
    SearchState state_;
};

} // namespace ordanex

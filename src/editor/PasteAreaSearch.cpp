/*
 * Carries the operator's answers between the search dialog, state_ and the editor's option flags.
 * RunSearchDialog fills the dialog, stores the answers on OK and runs the first search through
 * SearchInPasteArea, which can also be called alone to repeat with the stored answers.
 * FSearchFromCaret joins the two: the dialog sets it for the first search, and once that has run
 * it stays true for the repeats.
 */
#include "editor/PasteAreaSearch.h"

#include "common/Messages.h"
#include "common/WindowLayers.h"
#include "editor/QUILLETKensaku.h"
#include "editor/TextEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>

namespace ordanex {

PasteAreaSearch::PasteAreaSearch(QWidget* mainWindow, TextEditor* pasteArea, TkensakuForm* dialog, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), pasteArea_(pasteArea), dialog_(dialog)
{}

void PasteAreaSearch::RunSearchDialog(bool replace)
{
    TkensakuForm& form = *dialog_;
    form.setDirectionIndex(state_.backwards ? 1 : 0);
    form.CheckBox1->setChecked(state_.matchCase);
    form.CheckBox3->setChecked(state_.fromCaret);
    form.CheckBox4->setChecked(state_.selectedOnly);
    form.CheckBox2->setChecked(state_.wholeWords);
    // CheckBox5 keeps what the operator left in it, also after a cancel.
    form.ComboBox1->setEditText(state_.searchText);
    form.ComboBox2->setEditText(replace ? state_.replaceText : QString());
    form.ComboBox2->setEnabled(replace);
    form.Label2->setEnabled(replace);
    form.setWindowTitle(replace ? QStringLiteral("置換") : QStringLiteral("検索"));
    form.centreOn(mainWindow_);
    form.ComboBox1->setFocus();
    form.ComboBox1->lineEdit()->selectAll();

    if (execAboveMainWindow(mainWindow_, form) != QDialog::Accepted)
        return;

    state_.backwards = form.directionIndex() == 1;
    state_.matchCase = form.CheckBox1->isChecked();
    state_.fromCaret = form.CheckBox3->isChecked();
    state_.selectedOnly = form.CheckBox4->isChecked();
    state_.wholeWords = form.CheckBox2->isChecked();
    state_.regex = form.CheckBox5->isChecked();
    state_.searchText = form.ComboBox1->currentText();
    // For a plain search the box was emptied above; reading it back would wipe the stored
    // replacement.
    if (replace)
        state_.replaceText = form.ComboBox2->currentText();
    FSearchFromCaret = state_.fromCaret;
    if (!state_.searchText.isEmpty()) {
        SearchInPasteArea(replace, state_.backwards);
        // The check box governs the first search alone; a repeat that covered the whole text would
        // start over instead of going on.
        FSearchFromCaret = true;
    }
    pasteArea_->refresh();
}

void PasteAreaSearch::SearchInPasteArea(bool replace, bool backwards)
{
    SearchOptions options;
    if (replace)
        options = ssoReplace | ssoReplaceAll;
    if (backwards)
        options |= ssoBackwards;
    if (state_.matchCase)
        options |= ssoMatchCase;
    if (!FSearchFromCaret)
        options |= ssoEntireScope;
    if (state_.selectedOnly)
        options |= ssoSelectedOnly;
    if (state_.wholeWords)
        options |= ssoWholeWord;
    pasteArea_->setSearchEngine(state_.regex ? SearchEngine::Regex : SearchEngine::Plain);

    const int found = pasteArea_->searchReplace(state_.searchText, state_.replaceText, options);
    if (found > 0)
        return;
    // The selection shrinks to the end that lies in the direction of the search, its start when
    // going backwards, so blockBegin() is the caret's place in both cases.
    messages::beep();
    if (backwards)
        pasteArea_->setBlockEnd(pasteArea_->blockBegin());
    else
        pasteArea_->setBlockBegin(pasteArea_->blockEnd());
    pasteArea_->setCaretXY(pasteArea_->blockBegin());
}

} // namespace ordanex

#pragma once

#include <QAccessibleWidget>

namespace ordanex {

class TextEditor;

// What assistive tools and widget tests read of an editor: an editable multi-line text named
// by its accessible name or its label, its whole text as the value, and the text and editing
// interfaces over offsets in the text with lines joined by '\n'. Nothing here joins the whole
// text but the value, which only a tool that asks for it pays for.
class TextEditorAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit TextEditorAccessible(TextEditor* editor);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    TextEditor* editor() const;
    // The unit of `type` before (-1), at (0) or after (1) an offset, read from the lines around
    // it rather than from the whole text, which screen readers ask for at every caret move.
    QString textNear(int direction, int offset, QAccessible::TextBoundaryType type, int* startOffset,
                     int* endOffset) const;
};

// Makes QAccessible build a TextEditorAccessible for every TextEditor; idempotent.
void installTextEditorAccessible();

} // namespace ordanex

#pragma once

// What the editor's source files share: the measures of the view.

#include "editor/LineModel.h"
#include "editor/TextCoord.h"

#include <QWidget>

namespace ordanex {

class TextEditor;

namespace editorview {

// Room between the gutter and the text, and above the first line.
inline constexpr int TextLeft = 4;
inline constexpr int TextTop = 2;
inline constexpr int TabWidthInSpaces = 4;
// Lines are laid out without wrapping on a line this wide.
inline constexpr qreal NoWrapWidth = 1e7;
// Milliseconds between two steps of scrolling while a selection is dragged past an edge.
inline constexpr int AutoScrollInterval = 50;

} // namespace editorview

class LineNumberGutter : public QWidget {
public:
    explicit LineNumberGutter(TextEditor* editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextEditor* editor_;
};

} // namespace ordanex

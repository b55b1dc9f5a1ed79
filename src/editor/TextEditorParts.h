#pragma once

// What the editor's source files share: the measures of the view and the change of places
// between the API (from 1) and the model (from 0).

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

inline TextCoord toCoord(LinePos p)
{
    return TextCoord{p.x + 1, p.y + 1};
}

inline LinePos toPos(TextCoord c)
{
    return LinePos{c.y - 1, c.x - 1};
}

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

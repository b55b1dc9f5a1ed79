#pragma once

#include "partslist/CellStore.h"
#include "partslist/GridRules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ordanex {

// Each row of the rectangle: its cells joined by tabs and ended by CR LF, the last row too.
QString copiedText(const CellStore& cells, const GridRect& rect);

// What ends a line of clipboard text: CR LF alone where that is the platform's line end;
// where the platform ends lines with LF, other programs put LF lines on the clipboard, so
// both CR LF and LF end a line there.
enum class ClipboardLineEnds { CrLf, CrLfOrLf };
// This platform's: ClipboardLineEnds_unix.cpp or ClipboardLineEnds_win.cpp, chosen by the build.
ClipboardLineEnds platformClipboardLineEnds();

// The complete lines of a clipboard text, cut at every tab (no quoting, empty fields kept).
// Text after the last line end is not a line.
QList<QStringList> pastedRows(QStringView clipboardText, ClipboardLineEnds lineEnds = platformClipboardLineEnds());

} // namespace ordanex

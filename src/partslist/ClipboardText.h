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

// The complete CR LF lines of a clipboard text, cut at every tab (no quoting, empty fields
// kept). Text after the last CR LF is not a line.
QList<QStringList> pastedRows(QStringView clipboardText);

} // namespace ordanex

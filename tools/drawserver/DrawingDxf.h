#pragma once

#include "DrawingJson.h"

#include <QByteArray>

namespace drawserver {

// DXF drawings, read and written through dxflib with our fixes around its gaps.
//
// Reading takes ASCII DXF of R12 and later: texts in UTF-8 (2007 and later) or in the code page
// of $DWGCODEPAGE (Shift_JIS for ANSI_932), with \U+XXXX and \M+NXXXX escapes in any letter
// case. The file's entity handles become the model's; its $HANDSEED raises the next handle.
// Entities the model does not have (arcs, hatches, paper space, block contents) are left out.
// Throws ordanex::cad::AutomationError naming the line at fault.
DrawingFile readDrawingDxf(const QByteArray& dxf);

// Writes DXF R2000 with the model's handles, $HANDSEED above every handle of the file, texts
// beyond ASCII as upper-case \U+XXXX escapes under $DWGCODEPAGE ANSI_1252, which other CAD
// programs of every version read back.
QByteArray writeDrawingDxf(const Drawing& drawing, const Variables& variables);

} // namespace drawserver

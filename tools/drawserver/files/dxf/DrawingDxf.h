#pragma once

#include "DrawingJson.h"

#include <QByteArray>

#include <string_view>

namespace drawserver {

// DXF drawings: read by our own group reader; the file itself is kept with the drawing so that
// saving loses nothing.
//
// Reading takes ASCII DXF of R12 and later: texts in UTF-8 (2007 and later) or in the code page
// of $DWGCODEPAGE (Shift_JIS for ANSI_932), with \U+XXXX and \M+NXXXX escapes in any letter
// case. The file's entity handles become the model's; its $HANDSEED raises the next handle.
// Model-space entities the model does not edit (arcs, hatches…) become shapes to draw; paper
// space is left out. Throws ordanex::cad::AutomationError naming the line at fault.
DrawingFile readDrawingDxf(const QByteArray& dxf);

// A drawing read from DXF is written back as that file with the session's changes edited in
// (its version, code page and every group it holds kept); it throws
// ordanex::cad::AutomationError, naming what would be lost, for a change the file cannot hold.
// Any other drawing is written in the version of `newVersion` (an $ACADVER of
// dxf::newDrawingVersions() in DxfWriter.h, R12 to R2018) with the model's handles, $HANDSEED
// above every handle of the file; before R2007 texts beyond ASCII as upper-case \U+XXXX escapes
// under $DWGCODEPAGE ANSI_1252, which other CAD programs of every version read back.
QByteArray writeDrawingDxf(const Drawing& drawing, const Variables& variables, std::string_view newVersion = "AC1015");

} // namespace drawserver

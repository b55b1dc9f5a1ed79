#pragma once

#include "DrawingJson.h"
#include "model/Session.h"

namespace drawserver {

// Drawing files by their extension: .dxf (DrawingFilesDxf.h) or .json (DrawingJson.h), in any
// letter case. Failures throw ordanex::cad::AutomationError with a message that names the file.
DrawingFile openDrawingFile(const QString& path);
// Writes to a temporary file beside the target and then replaces the target, so that a failed
// save leaves the file as it was; the failure names its reason (no folder, no right, no room, a
// character the version cannot hold). `dxfVersion` is the $ACADVER of a DXF drawing that was not
// read from DXF (see DrawingFilesDxf.h); empty: the usual one.
void saveDrawingFile(const QString& path, const Drawing& drawing, const Variables& variables,
                     const std::string& dxfVersion = {});

// Opens a drawing file in the session, named by its file name and knowing its path; on failure
// the drawing open before stays open.
void openDrawing(Session& session, const QString& path);
// Saves the session's drawing; fails while no drawing is open.
void saveDrawing(const Session& session, const QString& path);
// The drawing as the control command `Drawing` answers it on every host: compact JSON.
std::u16string drawingJsonText(const Document& document);

} // namespace drawserver

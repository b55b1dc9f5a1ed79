#pragma once

#include "model/Document.h"

#include <QByteArray>

// DXF for the drawing files, where the build has it (DrawingDxf.h); a build without fails
// every DXF read and write with the reason. Failures throw ordanex::cad::AutomationError.
namespace drawserver::dxffiles {

DrawingFile read(const QByteArray& dxf);
QByteArray write(const Drawing& drawing, const Variables& variables);

} // namespace drawserver::dxffiles

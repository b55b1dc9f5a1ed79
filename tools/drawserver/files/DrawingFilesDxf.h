#pragma once

#include "model/Document.h"

#include <QByteArray>

// DXF for the drawing files (DrawingDxf.h). Failures throw ordanex::cad::AutomationError.
namespace drawserver::dxffiles {

DrawingFile read(const QByteArray& dxf);
QByteArray write(const Drawing& drawing, const Variables& variables);

} // namespace drawserver::dxffiles

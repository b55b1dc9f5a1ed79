#pragma once

#include "model/Document.h"

#include <QByteArray>

namespace drawserver {

// A drawing that was not read from DXF, written as DXF R2000 (see DrawingDxf.h).
QByteArray writeNewDrawingDxf(const Drawing& drawing, const Variables& variables);

} // namespace drawserver

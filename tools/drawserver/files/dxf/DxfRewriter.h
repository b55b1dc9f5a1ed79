#pragma once

#include "DxfSource.h"

namespace drawserver {

// The file the drawing was read from, written back group for group in its own version and code
// page, with only the entities and variables the session changed, added or erased edited in.
// Fails, writing nothing, when a change cannot be held by the file's version.
QByteArray rewriteDrawingDxf(const dxf::Source& source, const Drawing& drawing, const Variables& variables);

} // namespace drawserver

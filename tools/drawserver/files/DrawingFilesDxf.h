#pragma once

#include "model/Document.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// DXF for the drawing files (DrawingDxf.h). Failures throw ordanex::cad::AutomationError.
namespace drawserver::dxffiles {

// A DXF version by the name operators know (R2000) and its $ACADVER (AC1015).
struct Version {
    QString name;
    std::string acadver;
};

// The versions a drawing that was not read from DXF can be written in, the usual one first.
std::vector<Version> newDrawingVersions();
// The version a drawing read from DXF keeps when it is written; none for any other drawing.
std::optional<Version> keptVersion(const Drawing& drawing);

DrawingFile read(const QByteArray& dxf);
// A drawing read from DXF is written in its own version; any other in `acadver` (empty: the usual
// one), which must be one of newDrawingVersions().
QByteArray write(const Drawing& drawing, const Variables& variables, const std::string& acadver = {});

} // namespace drawserver::dxffiles

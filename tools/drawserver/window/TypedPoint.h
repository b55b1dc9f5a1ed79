#pragma once

#include "cad/Variant.h"

#include <QString>

#include <optional>

namespace drawserver::window {

// A point typed at the command line: "x,y" or "x,y,z", or "@dx,dy[,dz]" from the base point.
// Full-width digits and commas count as their ASCII forms, as an input method types them.
struct TypedPoint {
    std::optional<ordanex::cad::Point> point;
    QString error; // why the text is no point, when it is none
};

TypedPoint typedPoint(const QString& text, const std::optional<ordanex::cad::Point>& basePoint);

} // namespace drawserver::window

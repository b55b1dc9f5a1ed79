#pragma once

#include "Drawing.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

namespace drawserver {

// System variables by upper-case name.
using Variables = std::map<QString, cad::Variant>;

struct DrawingFile {
    Drawing drawing;
    Variables variables;
};

// The JSON form of a drawing (see README.md). Reading throws cad::AutomationError with the
// reason, naming the entity at fault.
DrawingFile readDrawingJson(const QByteArray& json);
DrawingFile readDrawingFile(const QString& path);
QByteArray writeDrawingJson(const Drawing& drawing, const Variables& variables,
                            QJsonDocument::JsonFormat format = QJsonDocument::Indented);

} // namespace drawserver

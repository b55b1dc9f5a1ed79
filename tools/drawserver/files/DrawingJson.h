#pragma once

#include "model/Document.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

namespace drawserver {

// The JSON form of a drawing (see README.md). Reading throws ordanex::cad::AutomationError with the
// reason, naming the entity at fault.
DrawingFile readDrawingJson(const QByteArray& json);
DrawingFile readDrawingFile(const QString& path);
// A drawing file's bytes, read as every file of the project is (a regular file only), or a
// failure naming it.
QByteArray readDrawingBytes(const QString& path);
// What the control interface shows of a drawing: the entities shapes left out, a value JSON
// cannot hold described.
QByteArray writeDrawingJson(const Drawing& drawing, const Variables& variables,
                            QJsonDocument::JsonFormat format = QJsonDocument::Indented);
// A drawing file: everything the model holds, or a failure naming what JSON cannot hold.
QByteArray writeDrawingJsonFile(const Drawing& drawing, const Variables& variables);

} // namespace drawserver

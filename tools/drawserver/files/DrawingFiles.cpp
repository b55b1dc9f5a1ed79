#include "DrawingFiles.h"

#include "DrawingFilesDxf.h"
#include "QtStrings.h"
#include "cad/AutomationError.h"

#include <QFileInfo>
#include <QSaveFile>

namespace drawserver {

namespace {

enum class Format { Dxf, Json };

[[noreturn]] void fail(const QString& text)
{
    throw ordanex::cad::AutomationError(text.toStdString());
}

Format formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"dxf")
        return Format::Dxf;
    if (suffix == u"json")
        return Format::Json;
    fail(QStringLiteral("図面の形式が分かりません (拡張子は .dxf か .json): %1").arg(path));
}

} // namespace

DrawingFile openDrawingFile(const QString& path)
{
    const Format format = formatOf(path);
    if (format == Format::Json)
        return readDrawingFile(path);
    const QByteArray content = readDrawingBytes(path);
    try {
        return dxffiles::read(content);
    } catch (const ordanex::cad::AutomationError& e) {
        fail(path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void saveDrawingFile(const QString& path, const Drawing& drawing, const Variables& variables)
{
    // What cannot be written is refused before the file is touched.
    QByteArray content;
    try {
        content = formatOf(path) == Format::Dxf ? dxffiles::write(drawing, variables)
                                                : writeDrawingJsonFile(drawing, variables);
    } catch (const ordanex::cad::AutomationError& e) {
        fail(QStringLiteral("図面を保存できません: %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        fail(QStringLiteral("図面を保存できません: %1: %2").arg(path, file.errorString()));
}

void openDrawing(Session& session, const QString& path)
{
    // Windows paths may name folders with backslashes.
    session.open(openDrawingFile(path), qtext::u16(QFileInfo(path).fileName()));
}

void saveDrawing(const Session& session, const QString& path)
{
    if (!session.document())
        fail(QStringLiteral("開いている図面がありません"));
    saveDrawingFile(path, session.document()->drawing, session.document()->variables);
}

std::u16string drawingJsonText(const Document& document)
{
    return qtext::u16(
        QString::fromUtf8(writeDrawingJson(document.drawing, document.variables, QJsonDocument::Compact)));
}

} // namespace drawserver

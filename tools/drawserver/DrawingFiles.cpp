/*
 * Opens and saves drawings by path, the suffix alone choosing DXF or JSON. The session functions
 * sit on the file functions, and what fails in the DXF reader or in saving comes back as an
 * AutomationError that names the path.
 */
#include "DrawingFiles.h"

#include "DrawingDxf.h"
#include "QtStrings.h"
#include "cad/AutomationError.h"

#include <QFile>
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
    // Only the part after the last dot counts, in any letter case: plan.v2.DXF gives dxf.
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("図面を開けません: %1: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("図面を読めません: %1: %2").arg(path, file.errorString()));
    try {
        return readDrawingDxf(content);
    } catch (const ordanex::cad::AutomationError& e) {
        // The DXF reader sees bytes alone, so the path is added to its message here.
        fail(path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void saveDrawingFile(const QString& path, const Drawing& drawing, const Variables& variables)
{
    // What cannot be written is refused before the file is touched.
    QByteArray content;
    // An unknown suffix also throws in here and so is reported as a failed save.
    try {
        content =
            formatOf(path) == Format::Dxf ? writeDrawingDxf(drawing, variables) : writeDrawingJson(drawing, variables);
    } catch (const ordanex::cad::AutomationError& e) {
        fail(QStringLiteral("図面を保存できません: %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    // QSaveFile replaces the target only in commit, so a failed write leaves the old drawing as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        fail(QStringLiteral("図面を保存できません: %1: %2").arg(path, file.errorString()));
}

void openDrawing(Session& session, const QString& path)
{
    // The file is read in full before the session is touched.
    session.open(openDrawingFile(path), qtext::u16(path.section(u'/', -1)));
}

void saveDrawing(const Session& session, const QString& path)
{
    if (!session.document())
        fail(QStringLiteral("開いている図面がありません"));
    saveDrawingFile(path, session.document()->drawing, session.document()->variables);
}

} // namespace drawserver

/*
 * Turns a path into a drawing and a drawing into a file, choosing DXF or JSON by the suffix.
 * Opening parses the content completely before the session is touched; saving builds the whole
 * content in memory before anything goes to disk. Errors from the parsers and writers are caught
 * and thrown again with the path in front, because those layers work on bytes and don't know it.
 */
#include "DrawingFiles.h"

#include "DrawingFilesDxf.h"
#include "QtStrings.h"
#include "cad/AutomationError.h"
#include "common/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>

namespace drawserver {

namespace {

enum class Format { Dxf, Json };

[[noreturn]] void fail(const QString& text)
{
    throw ordanex::cad::AutomationError(text.toStdString());
}

// Only the part after the last dot counts, so "plan.v2.DXF" is DXF. A path without a suffix fails
// like one with an unknown suffix.
Format formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"dxf")
        return Format::Dxf;
    if (suffix == u"json")
        return Format::Json;
    fail(QStringLiteral("図面の形式が分かりません (拡張子は .dxf か .json): %1").arg(path));
}

// Why a file could not be written, in the operator's words; empty when none of the usual reasons
// fits, and the system's text stands alone.
QString failureReason(const QString& path, const QString& systemText, qint64 size)
{
    // The folder is checked first, because the questions about space and rights below mean little
    // when it does not exist.
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("保存先のフォルダがありません");
    if (target.isDir())
        return QStringLiteral("同じ名前のフォルダがあります");
    // The writer reports a text and no code, so a code is recognised by finding the system's own
    // wording for it in that text.
    const auto says = [&](std::initializer_list<int> codes) {
        return std::any_of(codes.begin(), codes.end(),
                           [&](int code) { return systemText.contains(qt_error_string(code)); });
    };
    // Free space counts only when it is known: 3 MB free for 5 MB of content gives the disk-full
    // reason even if the text does not say so.
    const QStorageInfo storage(folder.absoluteFilePath());
    if (says({ENOSPC}) || (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < size))
        return QStringLiteral("ディスクの空き容量が足りません");
    if (says({EACCES, EPERM, EROFS}) || storage.isReadOnly() || !folder.isWritable()
        || (target.exists() && !target.isWritable()))
        return QStringLiteral("書き込む権限がありません");
    return {};
}

} // namespace

DrawingFile openDrawingFile(const QString& path)
{
    const Format format = formatOf(path);
    if (format == Format::Json)
        return readDrawingFile(path);
    // Read outside the try, so that only the parser's messages get the path put in front.
    const QByteArray content = readDrawingBytes(path);
    try {
        return dxffiles::read(content);
    } catch (const ordanex::cad::AutomationError& e) {
        fail(path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void saveDrawingFile(const QString& path, const Drawing& drawing, const Variables& variables,
                     const std::string& dxfVersion)
{
    // What cannot be written is refused before the file is touched.
    QByteArray content;
    // The format is chosen inside the try, so an unknown extension also gets the heading of a
    // failed save.
    try {
        content = formatOf(path) == Format::Dxf ? dxffiles::write(drawing, variables, dxfVersion)
                                                : writeDrawingJsonFile(drawing, variables);
    } catch (const ordanex::cad::AutomationError& e) {
        fail(QStringLiteral("図面を保存できません: %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    if (const auto systemText = ordanex::writeRegularFile(path, content)) {
        const QString reason = failureReason(path, *systemText, content.size());
        fail(QStringLiteral("図面を保存できません: %1: %2")
                 .arg(QDir::toNativeSeparators(path),
                      reason.isEmpty() ? *systemText : QStringLiteral("%1 (%2)").arg(reason, *systemText)));
    }
}

void openDrawing(Session& session, const QString& path)
{
    // Windows paths may name folders with backslashes.
    session.open(openDrawingFile(path), qtext::u16(QFileInfo(path).fileName()));
    // Set after the open, so that the path lands on the new document and not on the one it
    // replaces.
    session.document()->path = qtext::u16(QFileInfo(path).absoluteFilePath());
}

void saveDrawing(const Session& session, const QString& path)
{
    if (!session.document())
        fail(QStringLiteral("開いている図面がありません"));
    saveDrawingFile(path, session.document()->drawing, session.document()->variables);
}

std::u16string drawingJsonText(const Document& document)
{
    // Uses the lenient writer: a variable JSON has no form for is answered as a description
    // instead of failing.
    return qtext::u16(
        QString::fromUtf8(writeDrawingJson(document.drawing, document.variables, QJsonDocument::Compact)));
}

} // namespace drawserver

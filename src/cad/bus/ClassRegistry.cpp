#include "cad/bus/ClassRegistry.h"

#include "cad/AutomationError.h"
#include "cad/bus/BusNames.h"
#include "common/Error.h"
#include "common/RegularFile.h"
#include "text/CharRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace ordanex {

using cad::AutomationError;
using cad::ClassId;

namespace {

constexpr qsizetype MaxProgIdLength = 39;

// Fixed namespace of our name-based class ids; changing it changes every derived id.
const QUuid ProgIdNamespace(QStringLiteral("6f1c2a4e-8d3b-4b7a-9e52-0c7d1f3a9b64"));

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

std::u16string_view u16(QStringView s)
{
    return {s.utf16(), std::size_t(s.size())};
}

QString classesBelow(const QString& dataDir)
{
    return QDir::cleanPath(dataDir + QStringLiteral("/ordanex/classes"));
}

// The class files in `folder` that name `progId`: ProgIDs are found without regard to letter case,
// as the platform the tool comes from finds them. The exact spelling first. A ProgID is ASCII,
// so only ASCII letters fold.
QStringList classFilesIn(const QString& folder, QStringView progId)
{
    QStringList found;
    const QDir dir(folder);
    if (!dir.exists())
        return found;
    if (QFileInfo(dir.filePath(progId.toString())).isFile())
        found << dir.filePath(progId.toString());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (name != progId && ordanex::text::equalsAsciiCaseInsensitive(u16(name), u16(progId)))
            found << dir.filePath(name);
    return found;
}

} // namespace

bool isValidProgId(QStringView progId)
{
    if (progId.isEmpty() || progId.size() > MaxProgIdLength || !isAsciiLetter(progId.front()))
        return false;
    for (QChar c : progId)
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'.')
            return false;
    return true;
}

QStringList classFolders()
{
    QStringList folders;
    // Relative entries are ignored, as the base directory rules ask.
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || QDir::isRelativePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << classesBelow(home);

    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
        if (!QDir::isRelativePath(dir))
            folders << classesBelow(dir);
    return folders;
}

std::optional<ClassId> registeredClassId(QStringView progId)
{
    if (!isValidProgId(progId))
        return std::nullopt;
    for (const QString& folder : classFolders()) {
        const QStringList files = classFilesIn(folder, progId);
        if (files.isEmpty())
            continue;
        QFile file;
        try {
            if (!openRegularFile(file, files.constFirst(), NotRegular::IsNothing))
                return std::nullopt;
        } catch (const Error&) {
            return std::nullopt;
        }
        // A class id is short; a huge file is not a class file.
        return canonicalClassId(QString::fromUtf8(file.read(256)).trimmed());
    }
    return std::nullopt;
}

void registerClass(QStringView progId, const ClassId& classId)
{
    if (!isValidProgId(progId))
        throw AutomationError("ProgID の形式が正しくありません: " + progId.toString().toStdString());
    const auto canonical = canonicalClassId(QString::fromStdString(classId));
    if (!canonical)
        throw AutomationError("クラス ID が UUID ではありません: " + classId);
    const QString folder = classFolders().constFirst();
    if (!QDir().mkpath(folder))
        throw AutomationError("フォルダーを作成できません: " + folder.toStdString());
    // One registration per ProgID whatever its letter case: the new spelling replaces the old.
    for (const QString& other : classFilesIn(folder, progId))
        if (QFileInfo(other).fileName() != progId)
            QFile::remove(other);
    const QString path = folder + u'/' + progId.toString();
    if (const auto reason = writeRegularFile(path, QByteArray::fromStdString(*canonical) + '\n'))
        throw AutomationError("クラスを登録できません: " + path.toStdString() + ": " + reason->toStdString());
}

std::optional<ClassId> canonicalClassId(QStringView text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull())
        return std::nullopt;
    return uuid.toString(QUuid::WithoutBraces).toStdString();
}

ClassId derivedClassId(QStringView progId)
{
    return QUuid::createUuidV5(ProgIdNamespace, progId.toString()).toString(QUuid::WithoutBraces).toStdString();
}

QString runningBusName(const ClassId& classId)
{
    const QUuid uuid = QUuid::fromString(QString::fromStdString(classId));
    if (uuid.isNull())
        return {};
    return QLatin1String(cad::BusRunningNamePrefix) + uuid.toString(QUuid::Id128);
}

} // namespace ordanex

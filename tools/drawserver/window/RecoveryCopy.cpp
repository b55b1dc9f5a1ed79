/*
 * Keeps up to three files for one server under a shared id: the copy itself (.dxf or .json), an
 * .ini describing it, and a .lock. write() takes the lock on its first call and then refreshes
 * copy and description; remove() deletes those two but keeps the lock for later writes.
 * leftBehind() starts from the .ini files and uses the locks to pass over servers still running.
 * What it returns is meant for read() and then discard().
 */
#include "RecoveryCopy.h"

#include "DrawingFiles.h"
#include "DrawingFilesDxf.h"
#include "QtStrings.h"
#include "cad/AutomationError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <algorithm>

namespace drawserver::window {

namespace {

const QString InfoSuffix = QStringLiteral(".ini");
const QString LockSuffix = QStringLiteral(".lock");

} // namespace

RecoveryCopy::RecoveryCopy(QString folder)
    : folder_(std::move(folder)),
      // The start time as well: a process id alone may come again after a crash.
      id_(QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch()))
{}

QString RecoveryCopy::file(const QString& id, const QString& suffix) const
{
    return QDir(folder_).filePath(id + suffix);
}

std::vector<RecoveryCopy::Left> RecoveryCopy::leftBehind() const
{
    std::vector<Left> found;
    const QStringList infos = QDir(folder_).entryList({QStringLiteral("*") + InfoSuffix}, QDir::Files);
    for (const QString& info : infos) {
        // The id is the file name without its suffix: "4120-1700000000000.ini" gives
        // "4120-1700000000000", from which the lock's name is built.
        const QString id = info.chopped(InfoSuffix.size());
        if (id == id_)
            continue;
        auto lock = std::make_shared<QLockFile>(file(id, LockSuffix));
        // Held for as long as the server runs: only a dead owner makes the lock stale.
        lock->setStaleLockTime(0);
        // A zero timeout means no waiting: a lock held by a live server fails at once and its copy
        // is left alone.
        if (!lock->tryLock(0))
            continue;
        const QSettings settings(file(id, InfoSuffix), QSettings::IniFormat);
        Left left;
        // The description holds a bare file name, so the copy is looked up in the folder as it is
        // now.
        left.drawingPath = QDir(folder_).filePath(settings.value(QStringLiteral("copy")).toString());
        left.originalPath = settings.value(QStringLiteral("path")).toString();
        left.name = settings.value(QStringLiteral("name")).toString();
        left.written = QFileInfo(left.drawingPath).lastModified();
        left.lock = std::move(lock);
        left.id = id;
        // A description whose copy is missing has nothing to restore, so it is cleared away here
        // and its lock released.
        if (QFileInfo(left.drawingPath).isFile())
            found.push_back(std::move(left));
        else
            discard(left);
    }
    std::sort(found.begin(), found.end(), [](const Left& a, const Left& b) { return a.written > b.written; });
    return found;
}

DrawingFile RecoveryCopy::read(const Left& left)
{
    return openDrawingFile(left.drawingPath);
}

void RecoveryCopy::discard(const Left& left) const
{
    QFile::remove(left.drawingPath);
    QFile::remove(file(left.id, InfoSuffix));
    if (left.lock)
        left.lock->unlock();
}

void RecoveryCopy::write(const Document& document)
{
    if (!lock_) {
        QDir().mkpath(folder_);
        lock_ = std::make_unique<QLockFile>(file(id_, LockSuffix));
        lock_->setStaleLockTime(0);
        if (!lock_->tryLock(0))
            throw ordanex::cad::AutomationError(
                QStringLiteral("復元用コピーのロックを取れません: %1").arg(lock_->fileName()).toStdString());
    }
    // A drawing read from DXF keeps every group of its file in a DXF copy.
    const bool dxf = dxffiles::keptVersion(document.drawing).has_value();
    QString copy = file(id_, dxf ? QStringLiteral(".dxf") : QStringLiteral(".json"));
    try {
        // A failed DXF save falls back to JSON under the same id; a failed JSON save has no
        // fallback and goes to the caller.
        saveDrawingFile(copy, document.drawing, document.variables);
    } catch (const ordanex::cad::AutomationError&) {
        if (!dxf)
            throw;
        copy = file(id_, QStringLiteral(".json"));
        saveDrawingFile(copy, document.drawing, document.variables);
    }
    // The format can change between writes, say from .dxf to .json. The old copy is deleted only
    // once the new one is saved; with an unchanged name it was simply written over.
    if (!written_.isEmpty() && written_ != copy)
        QFile::remove(written_);
    written_ = copy;
    QSettings info(file(id_, InfoSuffix), QSettings::IniFormat);
    info.setValue(QStringLiteral("copy"), QFileInfo(copy).fileName());
    info.setValue(QStringLiteral("path"), qtext::str(document.path));
    info.setValue(QStringLiteral("name"), qtext::str(document.name));
    // QSettings may otherwise delay its writing, and a crash would then lose the description.
    info.sync();
}

void RecoveryCopy::remove()
{
    if (written_.isEmpty())
        return;
    // The description first: a copy without one is never offered.
    QFile::remove(file(id_, InfoSuffix));
    QFile::remove(written_);
    written_.clear();
}

} // namespace drawserver::window

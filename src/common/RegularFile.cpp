/*
 * Reads or replaces a file as a whole. Reading throws an Error on failure, while writing returns
 * the reason.
 */
#include "common/RegularFile.h"

#include "common/Error.h"

#include <QDir>
#include <QSaveFile>

namespace ordanex {

void failToRead(const QString& path, const QString& reason)
{
    throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
}

std::optional<QByteArray> readRegularFile(const QString& path, NotRegular notRegular)
{
    QFile file;
    if (!openRegularFile(file, path, notRegular))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A read that breaks off still returns the bytes it got, so only the error state shows the
    // loss.
    if (file.error() != QFileDevice::NoError)
        failToRead(path, file.errorString());
    return bytes;
}

std::optional<QString> writeRegularFile(const QString& path, QByteArrayView bytes)
{
    QSaveFile file(path);
    // Without a successful commit QSaveFile drops its temporary file and the old content stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace ordanex

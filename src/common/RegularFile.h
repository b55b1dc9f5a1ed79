#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

// Reading a file the one way every reader here uses: only a regular file is read, since opening
// a named pipe or a device would block or never end, and the check is made on the open file, so
// nothing can be swapped in between. The build compiles RegularFile_unix.cpp or
// RegularFile_win.cpp.
namespace ordanex {

// What becomes of a path that holds no regular file: nothing there, a folder, a pipe, a device.
enum class NotRegular {
    Fails,     // an ordanex::Error naming the path and the reason
    IsNothing, // no file, without a message
    // Nothing there is no file, without a message; anything else fails as with Fails.
    MissingIsNothing,
};

// Opens `path` for reading into `file`. False when the path holds no regular file and `notRegular`
// is IsNothing; any other failure is an ordanex::Error with the platform's reason and the path.
bool openRegularFile(QFile& file, const QString& path, NotRegular notRegular);

// The whole file, as openRegularFile opens it; a failed read is an ordanex::Error too.
std::optional<QByteArray> readRegularFile(const QString& path, NotRegular notRegular);

// Writes `bytes` as the whole new content of `path`: into a temporary file renamed over the old
// one only when complete, so that a failure or a crash never leaves half a file. The platform's
// reason when it could not, nothing when it did.
[[nodiscard]] std::optional<QString> writeRegularFile(const QString& path, QByteArrayView bytes);

// The error of a file that could not be read: the path in the platform's way, and the reason.
[[noreturn]] void failToRead(const QString& path, const QString& reason);

} // namespace ordanex

#include "common/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace ordanex {

namespace {

// The path as CreateFileW takes it, also past MAX_PATH: absolute, with backslashes, and the
// prefix that lifts the length limit.
std::wstring longPath(const QString& path)
{
    QString native = QDir::toNativeSeparators(path);
    // A device path (a pipe, say) or one already prefixed goes as it is.
    if (native.startsWith(QLatin1String("\\\\?\\")) || native.startsWith(QLatin1String("\\\\.\\")))
        return native.toStdWString();
    native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (native.startsWith(QLatin1String("\\\\")))
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    else
        native = QStringLiteral("\\\\?\\") + native;
    return native.toStdWString();
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, NotRegular notRegular)
{
    // A folder opens only with backup semantics, so that it is told apart below rather than
    // failing as "access denied".
    const HANDLE handle = CreateFileW(longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (notRegular != NotRegular::Fails && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
            return false;
        failToRead(path, qt_error_string(int(error)));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
    if (!disk || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        if (notRegular == NotRegular::IsNothing)
            return false;
        failToRead(path, disk ? QStringLiteral("file to open is a directory") : QStringLiteral("not a regular file"));
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        failToRead(path, qt_error_string());
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        failToRead(path, file.errorString());
    }
    return true;
}

} // namespace ordanex

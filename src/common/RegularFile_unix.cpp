/*
 * Opens the path first, then checks the type of the open descriptor, and hands it to the QFile
 * only when it is a regular file.
 */
#include "common/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ordanex {

bool openRegularFile(QFile& file, const QString& path, NotRegular notRegular)
{
    // Without blocking: a pipe without a writer would hold the open forever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means a parent in the path is itself a file, so nothing can be there either.
        if (notRegular != NotRegular::Fails && (errno == ENOENT || errno == ENOTDIR))
            return false;
        failToRead(path, qt_error_string(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        if (notRegular == NotRegular::IsNothing)
            return false;
        failToRead(path, folder ? QStringLiteral("file to open is a directory") : QStringLiteral("not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From a successful open on, the QFile owns the descriptor and closes it; until then each
    // failure path must.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failToRead(path, file.errorString());
    }
    return true;
}

} // namespace ordanex

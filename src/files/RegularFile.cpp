#include "RegularFile.h"

#include "SystemError.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace druvik {

namespace {

FileOpenStatus NotAFile(const QString& FileName, unsigned mode, QString& Reason)
{
    Reason = QStringLiteral("%1: это %2, а не файл").arg(FileName, NotAFileKind(mode));
    return FileOpenStatus::NotAFile;
}

FileOpenStatus Refused(int error, QString& Reason)
{
    if (error == ENOENT || error == ENOTDIR) {
        Reason.clear();
        return FileOpenStatus::Missing;
    }
    Reason = SystemErrorText(error); // worded as every writer words it
    return (error == EACCES || error == EPERM) ? FileOpenStatus::Denied : FileOpenStatus::Failed;
}

} // namespace

QString NotAFileKind(unsigned Mode)
{
    if (S_ISREG(Mode))
        return {};
    if (S_ISFIFO(Mode))
        return QStringLiteral("именованный канал");
    if (S_ISDIR(Mode))
        return QStringLiteral("папка");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("устройство");
    if (S_ISSOCK(Mode))
        return QStringLiteral("сокет");
    return QStringLiteral("не обычный файл");
}

FileOpenStatus OpenRegularFile(const QString& FileName, QFile& File, QString& Reason)
{
    Reason.clear();
    const QByteArray path = QFile::encodeName(FileName);
    if (path.isEmpty())
        return FileOpenStatus::Missing;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return Refused(errno, Reason);
    if (!S_ISREG(st.st_mode))
        return NotAFile(FileName, st.st_mode, Reason);
    // O_NONBLOCK: should a pipe have taken the file's place since, the open does not wait for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO) // a socket put in the file's place
            return NotAFile(FileName, S_IFSOCK, Reason);
        return Refused(error, Reason);
    }
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return Refused(error, Reason);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return NotAFile(FileName, st.st_mode, Reason);
    }
    // A regular file reads the same either way; the flag is taken off for clarity.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!File.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Reason = File.errorString();
        return FileOpenStatus::Failed;
    }
    return FileOpenStatus::Opened;
}

} // namespace druvik

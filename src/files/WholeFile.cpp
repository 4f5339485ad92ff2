#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace druvik {

namespace {

// The file a name stands for: a symbolic link is followed to what it points to, which
// is the file replaced (a missing target is created).
QString FollowLinks(const QString& FileName)
{
    QFileInfo info(FileName);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

// A fresh file in Folder that no one else can have named: created, never opened.
int CreateFresh(const QString& Folder, const QString& Name, QByteArray& Path)
{
    const QString base = QStringLiteral(".") + Name + QStringLiteral(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        Path = QFile::encodeName(QDir(Folder).filePath(
            base + QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36)));
        const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, const QByteArray& Bytes)
{
    const char* p = Bytes.constData();
    qsizetype left = Bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool WriteWholeFile(const QString& FileName, const QByteArray& Bytes, QString& Reason, LinkMode Links)
{
    const QString target =
        Links == LinkMode::FollowLink ? FollowLinks(FileName) : QFileInfo(FileName).absoluteFilePath();
    const QByteArray targetPath = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::lstat(targetPath.constData(), &old) == 0;
    const bool keepMode = exists && S_ISREG(old.st_mode);
    if (exists && S_ISDIR(old.st_mode)) {
        Reason = SystemErrorText(EISDIR);
        return false;
    }
    if (exists && !keepMode && !(S_ISLNK(old.st_mode) && Links == LinkMode::ReplaceLink)) {
        // A pipe, a device or a socket is not replaced by a file.
        Reason = QStringLiteral("Это не обычный файл");
        return false;
    }
    // A file the user may not write is not replaced behind his back.
    if (keepMode && ::access(targetPath.constData(), W_OK) != 0) {
        Reason = SystemErrorText(errno);
        return false;
    }

    QByteArray freshPath;
    const int fd = CreateFresh(QFileInfo(target).absolutePath(), QFileInfo(target).fileName(), freshPath);
    if (fd < 0) {
        Reason = SystemErrorText(errno);
        return false;
    }
    bool ok = (!keepMode || ::fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, Bytes);
    // A file system that cannot sync says EINVAL; every other failure is the disk's.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL)
        ok = false;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(freshPath.constData(), targetPath.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(freshPath.constData());
        Reason = SystemErrorText(error);
    }
    return ok;
}

bool MakeFolders(const QString& Folder, QString& Reason)
{
    const QString absolute = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    qsizetype from = 1;
    while (from <= absolute.size()) {
        qsizetype slash = absolute.indexOf(QLatin1Char('/'), from);
        if (slash < 0)
            slash = absolute.size();
        const QByteArray path = QFile::encodeName(absolute.left(slash));
        from = slash + 1;
        if (::mkdir(path.constData(), 0777) == 0)
            continue;
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::stat(path.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            Reason = SystemErrorText(ENOTDIR);
            return false;
        }
        Reason = SystemErrorText(error);
        return false;
    }
    return true;
}

} // namespace druvik

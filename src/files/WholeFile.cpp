#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A folder held open for the calls relative to it. Read access lets it be synced after the
// rename; a folder that may be searched but not read is reached all the same, unsynced.
class Folder {
public:
    explicit Folder(const QString& Path)
    {
        const QByteArray path = QFile::encodeName(Path);
        FFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd < 0 && errno == EACCES) {
            FFd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            FSyncable = false;
        }
    }
    ~Folder()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int Fd() const { return FFd; }
    // The folder's entries on the disk: what was renamed in it stays after a power cut.
    bool Sync() const { return !FSyncable || ::fsync(FFd) == 0 || errno == EINVAL || errno == EROFS; }

private:
    int FFd = -1;
    bool FSyncable = true;
};

// A fresh file in the folder that no one else can have named: created, never opened. Its
// name is a dot, the target's name cut to fit (at a character's start) and a random tail,
// so that it is never longer than the longest name the file system takes.
int CreateFresh(const Folder& Dir, const QByteArray& Name, QByteArray& FreshName)
{
    long limit = ::fpathconf(Dir.Fd(), _PC_NAME_MAX);
    if (limit <= 0 || limit > NAME_MAX)
        limit = NAME_MAX;
    const qsizetype tail = 10;
    qsizetype keep = std::min<qsizetype>(Name.size(), limit - 2 - tail);
    while (keep > 0 && keep < Name.size() && (uchar(Name[keep]) & 0xC0) == 0x80)
        --keep;
    const QByteArray base = '.' + Name.left(keep) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray random =
            QByteArray::number(QRandomGenerator::global()->generate64() % 3656158440062976ull, 36); // 36^10
        FreshName = base + QByteArray(tail - random.size(), '0') + random;
        const int fd =
            ::openat(Dir.Fd(), FreshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, const QByteArray& Bytes)
{
    const char* p = Bytes.constData();
    qsizetype left = Bytes.size();
    off_t at = 0;
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(left), at);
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
        at += n;
        left -= n;
    }
    return true;
}

// The names of a file's extended attributes (its access lists among them); empty where
// the file system keeps none. False when they cannot be read.
bool AttributeNames(const char* Path, int Fd, std::vector<QByteArray>& Names)
{
    Names.clear();
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = Path ? ::llistxattr(Path, nullptr, 0) : ::flistxattr(Fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS;
        QByteArray list(size, '\0');
        const ssize_t got =
            Path ? ::llistxattr(Path, list.data(), size_t(size)) : ::flistxattr(Fd, list.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue; // grew in between
        if (got < 0)
            return false;
        for (const QByteArray& name : list.left(got).split('\0'))
            if (!name.isEmpty())
                Names.push_back(name);
        return true;
    }
    return false;
}

bool AttributeValue(const char* Path, int Fd, const QByteArray& Name, QByteArray& Value)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size =
            Path ? ::lgetxattr(Path, Name.constData(), nullptr, 0) : ::fgetxattr(Fd, Name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        Value.resize(size);
        const ssize_t got = Path ? ::lgetxattr(Path, Name.constData(), Value.data(), size_t(size))
                                 : ::fgetxattr(Fd, Name.constData(), Value.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        Value.resize(got);
        return true;
    }
    return false;
}

// Gives the fresh file Fd exactly the extended attributes of the old file: those it took
// from its folder (a default access list) go, those of the old file are copied. False when
// one cannot be given, so that the old file is written in place and keeps them all.
bool CopyAttributes(const char* OldPath, int Fd)
{
    std::vector<QByteArray> old, fresh;
    if (!AttributeNames(OldPath, -1, old) || !AttributeNames(nullptr, Fd, fresh))
        return false;
    for (const QByteArray& name : fresh)
        if (std::find(old.begin(), old.end(), name) == old.end() && ::fremovexattr(Fd, name.constData()) != 0
            && name.startsWith("system."))
            return false; // an access list the old file did not have would stay
    for (const QByteArray& name : old) {
        QByteArray value, now;
        if (!AttributeValue(OldPath, -1, name, value))
            return false;
        if (AttributeValue(nullptr, Fd, name, now) && now == value)
            continue;
        if (::fsetxattr(Fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}

// Owner, group, mode and extended attributes of the old file on the fresh one; false where
// the system does not allow one of them.
bool CopyIdentity(const char* OldPath, const struct stat& Old, int Fd)
{
    struct stat fresh {};
    if (::fstat(Fd, &fresh) != 0)
        return false;
    // The owner first: a change of owner clears the set-id bits that the mode then sets.
    if ((fresh.st_uid != Old.st_uid || fresh.st_gid != Old.st_gid) && ::fchown(Fd, Old.st_uid, Old.st_gid) != 0)
        return false;
    return ::fchmod(Fd, Old.st_mode & 07777) == 0 && CopyAttributes(OldPath, Fd);
}

// Rewrites the old file itself, for a file that a fresh one cannot stand in for (a second
// name, an owner or an attribute that cannot be given). The new size is taken on the disk
// first, so a full disk leaves the old bytes; the file is then written, cut and synced.
bool WriteInPlace(const QByteArray& Path, const struct stat& Old, const QByteArray& Bytes, QString& Reason)
{
    const int fd = ::open(Path.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Reason = SystemErrorText(errno);
        return false;
    }
    struct stat now {};
    int error = 0;
    if (::fstat(fd, &now) != 0)
        error = errno;
    else if (!S_ISREG(now.st_mode) || now.st_ino != Old.st_ino || now.st_dev != Old.st_dev) {
        ::close(fd);
        Reason = QStringLiteral("Это не обычный файл");
        return false;
    } else if (Bytes.size() > 0 && (error = ::posix_fallocate(fd, 0, off_t(Bytes.size()))) != 0) {
        // What was taken before the disk ran full is given back.
        struct stat after {};
        if (::fstat(fd, &after) == 0 && after.st_size != now.st_size)
            (void)::ftruncate(fd, now.st_size);
    } else if (!WriteAll(fd, Bytes) || ::ftruncate(fd, off_t(Bytes.size())) != 0
               || (::fsync(fd) != 0 && errno != EINVAL)) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        Reason = SystemErrorText(error);
    return error == 0;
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
    // Two names of one file stay one file.
    if (keepMode && old.st_nlink > 1)
        return WriteInPlace(targetPath, old, Bytes, Reason);

    const Folder folder(QFileInfo(target).absolutePath());
    if (folder.Fd() < 0) {
        Reason = SystemErrorText(errno);
        return false;
    }
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    QByteArray freshName;
    const int fd = CreateFresh(folder, name, freshName);
    if (fd < 0) {
        Reason = SystemErrorText(errno);
        return false;
    }
    if (keepMode && !CopyIdentity(targetPath.constData(), old, fd)) {
        // The fresh file could not be made the old one's equal: the old one is rewritten.
        ::close(fd);
        ::unlinkat(folder.Fd(), freshName.constData(), 0);
        return WriteInPlace(targetPath, old, Bytes, Reason);
    }
    bool ok = WriteAll(fd, Bytes);
    // A file system that cannot sync says EINVAL; every other failure is the disk's.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL)
        ok = false;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::renameat(folder.Fd(), freshName.constData(), folder.Fd(), name.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(folder.Fd(), freshName.constData(), 0);
        Reason = SystemErrorText(error);
        return false;
    }
    // Saved means saved: the new entry is on the disk before the user is told so.
    if (!folder.Sync()) {
        Reason = SystemErrorText(errno);
        return false;
    }
    return true;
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

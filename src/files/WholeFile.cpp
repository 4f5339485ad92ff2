#include "WholeFile.h"

#include "FolderEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace druvik {

namespace {

// A folder held open for the calls relative to it. Read access lets it be synced after the
// rename; a folder that may be searched but not read is reached all the same, unsynced.
class Folder {
public:
    Folder() = default;
    // The folder Path, relative to the folder At (AT_FDCWD: the working folder).
    Folder(int At, const char* Path)
    {
        FFd = ::openat(At, Path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd < 0 && errno == EACCES) {
            FFd = ::openat(At, Path, O_PATH | O_DIRECTORY | O_CLOEXEC);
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
    Folder& operator=(Folder&& other) noexcept
    {
        std::swap(FFd, other.FFd);
        std::swap(FSyncable, other.FSyncable);
        return *this;
    }

    int Fd() const { return FFd; }
    // The folder's entries on the disk: what was renamed in it stays after a power cut.
    bool Sync() const { return !FSyncable || ::fsync(FFd) == 0 || errno == EINVAL || errno == EROFS; }

private:
    int FFd = -1;
    bool FSyncable = true;
};

// The file the kernel opens for Name, as its folder (held open) and its name in it: the
// folder is opened by the kernel itself, so that linked folders, ".." and the system's own
// links (/proc/PID/root) mean what they mean to every program; a link in the last place is
// followed as the kernel follows it, a relative target from the folder the link lies in.
// False with Error set when a folder cannot be opened (missing, no folder, a loop).
bool ResolveTarget(const QByteArray& Name, bool FollowLast, Folder& Dir, QByteArray& Last, int& Error)
{
    QByteArray path = Name;
    Folder from; // where a relative path starts: the working folder, then a link's folder
    for (int depth = 0; depth <= 40; ++depth) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
        Folder opened(from.Fd() >= 0 ? from.Fd() : AT_FDCWD, folder.constData());
        if (opened.Fd() < 0) {
            Error = errno;
            return false;
        }
        const QByteArray name = path.mid(slash + 1);
        struct stat st {};
        if (!FollowLast || name.isEmpty() || ::fstatat(opened.Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISLNK(st.st_mode)) {
            Dir = std::move(opened);
            Last = name.isEmpty() ? QByteArray(".") : name;
            return true;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(opened.Fd(), name.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size()) {
            Error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.truncate(length);
        path = target;
        from = std::move(opened);
    }
    Error = ELOOP;
    return false;
}

// A name within the folder open as Fd, as a path for the calls that take only one.
QByteArray PathIn(int Fd, const QByteArray& Name)
{
    return "/proc/self/fd/" + QByteArray::number(Fd) + '/' + Name;
}

// The names of the fresh files of a target: a dot, the target's name cut to fit (at a
// character's start), a dot and a random tail of FreshTail digits and small Latin letters,
// so that a name is never longer than the longest name the file system takes.
constexpr qsizetype FreshTail = 10;

QByteArray FreshBase(const Folder& Dir, const QByteArray& Name)
{
    long limit = ::fpathconf(Dir.Fd(), _PC_NAME_MAX);
    if (limit <= 0 || limit > NAME_MAX)
        limit = NAME_MAX;
    qsizetype keep = std::min<qsizetype>(Name.size(), limit - 2 - FreshTail);
    while (keep > 0 && keep < Name.size() && (uchar(Name[keep]) & 0xC0) == 0x80)
        --keep;
    return '.' + Name.left(keep) + '.';
}

// A fresh file in the folder that no one else can have named: created, never opened. It is
// locked for as long as it is being written, so that a later save of the same target can
// tell it from one that an interrupted save left behind.
int CreateFresh(const Folder& Dir, const QByteArray& Name, QByteArray& FreshName)
{
    const QByteArray base = FreshBase(Dir, Name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray random =
            QByteArray::number(QRandomGenerator::global()->generate64() % 3656158440062976ull, 36); // 36^10
        FreshName = base + QByteArray(FreshTail - random.size(), '0') + random;
        const int fd =
            ::openat(Dir.Fd(), FreshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            (void)::flock(fd, LOCK_EX | LOCK_NB); // where the system has no locks, none is needed to write
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Removes what interrupted saves of the target Name left in the folder: only names this
// writer makes for it, only regular files of this user, never the target itself, and only
// those that no save holds locked (a save in progress, in this or another instance).
void RemoveLeftFresh(const Folder& Dir, const QByteArray& Name, const struct stat* Target)
{
    const QByteArray base = FreshBase(Dir, Name);
    std::vector<std::string> names;
    if (!FolderEntries(Dir.Fd(), names))
        return; // a folder that may not be listed keeps them
    std::vector<QByteArray> left;
    for (const std::string& entry : names) {
        const QByteArray name(entry.c_str());
        if (name.size() != base.size() + FreshTail || !name.startsWith(base) || name == Name)
            continue;
        const bool ours = std::all_of(name.cbegin() + base.size(), name.cend(),
                                      [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
        if (ours)
            left.push_back(name);
    }
    for (const QByteArray& name : left) {
        struct stat st {};
        if (::fstatat(Dir.Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || (Target && st.st_dev == Target->st_dev && st.st_ino == Target->st_ino))
            continue;
        // For writing where it may be (NFS locks a file only so), else for reading; never cut.
        int fd = ::openat(Dir.Fd(), name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            fd = ::openat(Dir.Fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat now {};
        if (::fstat(fd, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(Dir.Fd(), name.constData(), 0);
        ::close(fd);
    }
}

// Writes Size bytes from Data at the offset At.
bool WriteAll(int fd, const char* Data, qsizetype Size, off_t At = 0)
{
    const char* p = Data;
    qsizetype left = Size;
    off_t at = At;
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
// name, an owner or an attribute that cannot be given, a folder where no file may be made).
// The new size is taken on the disk first, so a full disk leaves the old bytes; where the
// file system cannot reserve space, the part beyond the old length is written first, which
// takes that space just as well. The file is then written, cut and synced.
bool WriteInPlace(const Folder& Dir, const QByteArray& Name, const struct stat& Old, const QByteArray& Bytes,
                  QString& Reason)
{
    // Read and write where the file may be read; a file that may only be written is written.
    int fd = ::openat(Dir.Fd(), Name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(Dir.Fd(), Name.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Reason = SystemErrorText(errno);
        return false;
    }
    struct stat now {};
    int error = 0;
    if (::fstat(fd, &now) != 0) {
        error = errno;
    } else if (!S_ISREG(now.st_mode) || now.st_ino != Old.st_ino || now.st_dev != Old.st_dev) {
        ::close(fd);
        Reason = QStringLiteral("Это не обычный файл");
        return false;
    }
    const qsizetype oldSize = qsizetype(now.st_size);
    qsizetype written = 0; // from the start; what lies beyond the old length may be written first
    if (error == 0 && Bytes.size() > 0 && ::fallocate(fd, 0, 0, off_t(Bytes.size())) != 0) {
        error = errno;
        if (error == EOPNOTSUPP || error == ENOSYS) {
            error = 0;
            if (Bytes.size() > oldSize) {
                if (WriteAll(fd, Bytes.constData() + oldSize, Bytes.size() - oldSize, off_t(oldSize)))
                    written = oldSize;
                else
                    error = errno;
            }
        }
        if (error != 0) {
            // What was taken before the disk ran full is given back.
            struct stat after {};
            if (::fstat(fd, &after) == 0 && after.st_size != now.st_size)
                (void)::ftruncate(fd, now.st_size);
        }
    }
    if (error == 0) {
        const qsizetype head = written > 0 ? written : Bytes.size();
        if (!WriteAll(fd, Bytes.constData(), head) || ::ftruncate(fd, off_t(Bytes.size())) != 0
            || (::fsync(fd) != 0 && errno != EINVAL))
            error = errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        Reason = SystemErrorText(error);
    return error == 0;
}

// A fresh file cannot be made in the folder for want of the right to it (a folder the user
// may not write, an immutable one), though the file itself may be written.
bool FolderRefuses(int Error)
{
    return Error == EACCES || Error == EPERM || Error == EROFS;
}

} // namespace

void IgnoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction now {};
        if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGXFSZ, &ignore, nullptr);
        }
    });
}

bool WriteWholeFile(const QString& FileName, const QByteArray& Bytes, QString& Reason, LinkMode Links)
{
    // A file larger than the process may write fails with EFBIG, told as such, instead of
    // ending the program with every unsaved window.
    IgnoreFileSizeSignal();
    Folder folder;
    QByteArray name;
    int resolveError = 0;
    if (!ResolveTarget(QFile::encodeName(FileName), Links == LinkMode::FollowLink, folder, name, resolveError)) {
        Reason = SystemErrorText(resolveError);
        return false;
    }
    struct stat old {};
    const bool exists = ::fstatat(folder.Fd(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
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
    if (keepMode && ::faccessat(folder.Fd(), name.constData(), W_OK, 0) != 0) {
        Reason = SystemErrorText(errno);
        return false;
    }
    const QByteArray targetPath = PathIn(folder.Fd(), name);
    RemoveLeftFresh(folder, name, keepMode ? &old : nullptr);
    // Two names of one file stay one file.
    if (keepMode && old.st_nlink > 1)
        return WriteInPlace(folder, name, old, Bytes, Reason);

    QByteArray freshName;
    const int fd = CreateFresh(folder, name, freshName);
    if (fd < 0) {
        const int error = errno;
        if (keepMode && FolderRefuses(error))
            return WriteInPlace(folder, name, old, Bytes, Reason);
        Reason = SystemErrorText(error);
        return false;
    }
    if (keepMode && !CopyIdentity(targetPath.constData(), old, fd)) {
        // The fresh file could not be made the old one's equal: the old one is rewritten.
        ::close(fd);
        ::unlinkat(folder.Fd(), freshName.constData(), 0);
        return WriteInPlace(folder, name, old, Bytes, Reason);
    }
    bool ok = WriteAll(fd, Bytes.constData(), Bytes.size());
    // A file system that cannot sync says EINVAL; every other failure is the disk's.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL)
        ok = false;
    int error = ok ? 0 : errno;
    // The lock stays on until the rename, on a second descriptor: the close itself is checked,
    // since some file systems report a failed write only then.
    const int lock = ::dup(fd);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::renameat(folder.Fd(), freshName.constData(), folder.Fd(), name.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (lock >= 0)
        ::close(lock);
    if (!ok) {
        ::unlinkat(folder.Fd(), freshName.constData(), 0);
        if (keepMode && FolderRefuses(error))
            return WriteInPlace(folder, name, old, Bytes, Reason);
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

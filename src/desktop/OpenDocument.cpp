#include "OpenDocument.h"

#include "DesktopApps.h"
#include "files/FolderEntries.h"
#include "files/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace druvik {

namespace {

DocumentOpener& CurrentOpener()
{
    static DocumentOpener opener;
    return opener;
}

[[noreturn]] void FolderError(const QString& folder, const QString& reason)
{
    throw ExportFolderError(QStringLiteral("Папка для временных файлов %1 недоступна:\n%2")
                                .arg(QDir::toNativeSeparators(folder), reason)
                                .toStdString());
}

// The user's temporary folder as the environment names it. It is not made canonical:
// a folder that does not resolve would come out as an empty name, and the files would
// go to the working folder.
QString TemporaryFolder()
{
    const QString named = qEnvironmentVariable("TMPDIR");
    if (!named.isEmpty() && QDir::isAbsolutePath(named))
        return QDir::cleanPath(named);
    return QStringLiteral("/tmp");
}

// Removes everything inside the folder open as fd, folders with their content, never
// following a link. False with errno set when something stays.
bool EmptyFolder(int fd)
{
    std::vector<std::string> names;
    if (!FolderEntries(fd, names))
        return false;
    bool ok = true;
    int error = 0;
    for (const std::string& entry : names) {
        const char* name = entry.c_str();
        if (unlinkat(fd, name, 0) == 0)
            continue;
        if (errno == EISDIR || errno == EPERM) {
            const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool emptied = sub >= 0 && EmptyFolder(sub);
            if (sub >= 0)
                close(sub);
            if (emptied && unlinkat(fd, name, AT_REMOVEDIR) == 0)
                continue;
        }
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

// This instance's folder: its path, and a descriptor held locked for the program's life, by
// which another instance tells it from the folder of one that has ended.
struct InstanceFolder {
    QString path;
    int fd = -1;
};

InstanceFolder& Instance()
{
    static InstanceFolder instance;
    return instance;
}

// An instance folder's name: the process number, a dash and six random characters.
bool IsInstanceName(const char* name)
{
    const char* dash = std::strchr(name, '-');
    if (!dash || dash == name || std::strlen(dash + 1) != 6)
        return false;
    for (const char* c = name; c < dash; ++c)
        if (*c < '0' || *c > '9')
            return false;
    for (const char* c = dash + 1; *c; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z')))
            return false;
    return true;
}

// Removes the instance folders in the user's folder fd that no running instance holds.
void RemoveEndedInstances(int fd)
{
    std::vector<std::string> names;
    if (!FolderEntries(fd, names))
        return;
    std::erase_if(names, [](const std::string& name) { return !IsInstanceName(name.c_str()); });
    for (const std::string& name : names) {
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        struct stat st {};
        if (fstat(sub, &st) == 0 && st.st_uid == getuid() && flock(sub, LOCK_EX | LOCK_NB) == 0 && EmptyFolder(sub))
            unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        close(sub);
    }
}

// This instance's folder inside the user's folder open as fd (named folder): the one made
// before while it is still there, else a new one.
QString InstanceFolderIn(int fd, const QString& folder)
{
    InstanceFolder& instance = Instance();
    if (instance.fd >= 0 && QFileInfo(instance.path).path() == folder) {
        struct stat held {}, named {};
        const QByteArray name = QFile::encodeName(QFileInfo(instance.path).fileName());
        if (fstat(instance.fd, &held) == 0 && fstatat(fd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return instance.path;
    }
    if (instance.fd >= 0)
        close(instance.fd);
    instance = {};
    RemoveEndedInstances(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = QByteArray::number(getpid()) + '-';
        for (int i = 0; i < 6; ++i)
            name += "0123456789abcdefghijklmnopqrstuvwxyz"[QRandomGenerator::global()->bounded(36)];
        if (mkdirat(fd, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            FolderError(folder, SystemErrorText(errno));
        }
        const int sub = openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            FolderError(folder, SystemErrorText(errno));
        (void)flock(sub, LOCK_EX | LOCK_NB);
        instance = {QDir(folder).filePath(QFile::decodeName(name)), sub};
        return instance.path;
    }
    FolderError(folder, SystemErrorText(EEXIST));
}

} // namespace

OpenOutcome OpenDocument(const QString& fileName, const QString& mimeType)
{
    if (const DocumentOpener& opener = CurrentOpener())
        return opener(fileName, mimeType);
    OpenResult found = OpenResult::Opened;
    std::optional<DesktopEntry> app = DefaultApplicationFor(mimeType);
    if (!app) {
        found = OpenResult::OpenedAsText;
        app = DefaultApplicationFor(QStringLiteral("text/plain"));
    }
    if (!app)
        return {OpenResult::NoApplication, {}};
    const QString name = app->name.isEmpty() ? app->id : app->name;
    if (!LaunchDesktopEntry(*app, fileName))
        return {OpenResult::LaunchFailed, name};
    return {found, name};
}

void SetDocumentOpener(DocumentOpener opener)
{
    CurrentOpener() = std::move(opener);
}

QString ExportFolder()
{
    // One folder per user, in it one per instance. The temporary folder is shared
    // between users: the folder must be a real directory of this user that no
    // one else can enter, or another user could read or replace the files.
    const uid_t uid = getuid();
    const QString folder = QDir(TemporaryFolder()).filePath(QStringLiteral("Druvik2-%1").arg(uid));
    const QByteArray path = QFile::encodeName(folder);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        FolderError(folder, SystemErrorText(errno));
    // Opened without following a link, then checked and tightened through that one
    // descriptor, so that what is checked is what is used.
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            FolderError(folder, QStringLiteral("это не папка текущего пользователя."));
        FolderError(folder, SystemErrorText(errno));
    }
    // Closed on every way out; each message takes errno before the descriptor goes.
    const std::unique_ptr<const int, void (*)(const int*)> closing(&fd, [](const int* open) { close(*open); });
    struct stat st {};
    if (fstat(fd, &st) != 0)
        FolderError(folder, SystemErrorText(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
        FolderError(folder, QStringLiteral("это не папка текущего пользователя."));
    if ((st.st_mode & 077) != 0) {
        // Others could enter it: whatever lies there may have been planted (a link in
        // the place of an export file), and it goes once no one else can add to it.
        if (fchmod(fd, 0700) != 0)
            FolderError(folder, SystemErrorText(errno));
        if (!EmptyFolder(fd))
            FolderError(folder, QStringLiteral("в ней остались чужие файлы, которые не удалось удалить (%1).")
                                    .arg(SystemErrorText(errno)));
    }
    return InstanceFolderIn(fd, folder);
}

QString FreshExportFile(const QString& Name)
{
    const QDir folder(ExportFolder());
    const QFileInfo name(Name);
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    for (int n = 1;; ++n) {
        const QString file =
            folder.filePath(n == 1 ? Name : QStringLiteral("%1-%2%3").arg(name.completeBaseName()).arg(n).arg(suffix));
        struct stat st {};
        if (lstat(QFile::encodeName(file).constData(), &st) != 0 && errno == ENOENT)
            return file;
    }
}

void RemoveExportFolder()
{
    InstanceFolder& instance = Instance();
    if (instance.fd < 0)
        return;
    const QFileInfo path(instance.path);
    const int parent = open(QFile::encodeName(path.path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parent >= 0) {
        struct stat held {}, named {};
        const QByteArray name = QFile::encodeName(path.fileName());
        // Only the folder this instance made, never one that has taken its name since.
        if (fstat(instance.fd, &held) == 0 && fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino && EmptyFolder(instance.fd))
            unlinkat(parent, name.constData(), AT_REMOVEDIR);
        close(parent);
    }
    close(instance.fd);
    instance = {};
}

} // namespace druvik

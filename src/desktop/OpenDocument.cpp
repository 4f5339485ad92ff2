#include "OpenDocument.h"

#include "DesktopApps.h"
#include "files/WholeFile.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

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
    const int listed = dup(fd);
    DIR* dir = listed < 0 ? nullptr : fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            close(listed);
        return false;
    }
    bool ok = true;
    int error = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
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
    closedir(dir);
    errno = error;
    return ok;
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
    // One fixed folder per user, so that every export overwrites its own file
    // rather than leaving a new one behind. The temporary folder is shared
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
    return folder;
}

} // namespace druvik

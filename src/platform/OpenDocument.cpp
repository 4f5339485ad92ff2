#include "OpenDocument.h"

#include "DesktopApps.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QStringLiteral("Druvik2-%1").arg(uid));
    const QByteArray path = QFile::encodeName(folder);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        FolderError(folder, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (lstat(path.constData(), &st) != 0)
        FolderError(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
        FolderError(folder, QStringLiteral("это не папка текущего пользователя."));
    if ((st.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0)
        FolderError(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return folder;
}

} // namespace druvik

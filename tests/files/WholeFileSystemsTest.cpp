// Whole-file writing where saves go wrong for real: links through linked folders, a file
// system without fallocate, a folder the user may not write, a file-size limit, saves
// killed half-way.
#include "files/SettingsFile.h"
#include "files/WholeFile.h"
#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace druvik {
namespace {

constexpr uid_t Nobody = 65534; // nobody and nogroup

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void Link(const QString& target, const QString& name)
{
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0)
        << name.toStdString();
}

TEST(WholeFileTarget, EveryWriterWritesTheFileTheKernelOpens)
{
    // d/alias -> real/sub; in it link.dru -> ../data.dru, which the kernel finds in d/real.
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(QDir(d).mkpath("real/sub"));
    Link("real/sub", d + "/alias");
    Link("../data.dru", d + "/real/sub/link.dru");
    Link("../made.dru", d + "/real/sub/dangling.dru");
    Link("../real.ini", d + "/real/sub/settings.ini");
    Link("../../loop.dru", d + "/real/sub/hop.dru"); // d/loop.dru is a link back into the folder
    Link("alias/link.dru", d + "/loop.dru");

    struct Case {
        const char* name;
        QString typed;   // the name the user gave
        QString written; // where the kernel reads it
    };
    const Case cases[] = {
        {"a relative link in a linked folder", d + "/alias/link.dru", d + "/real/data.dru"},
        {"a missing target is made where the kernel would make it", d + "/alias/dangling.dru", d + "/real/made.dru"},
        {"'..' after a linked folder", d + "/alias/../beside.dru", d + "/real/beside.dru"},
        {"a chain of links through the linked folder", d + "/alias/hop.dru", d + "/real/data.dru"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PutFile(d + "/data.dru", "unrelated");
        test::PutFile(d + "/beside.dru", "unrelated");
        QString reason;
        ASSERT_TRUE(WriteWholeFile(c.typed, "saved", reason)) << reason.toStdString();
        EXPECT_EQ(test::FileBytes(c.typed), QByteArray("saved")); // what the kernel, cat and Open read
        EXPECT_EQ(test::FileBytes(c.written), QByteArray("saved"));
        EXPECT_EQ(test::FileBytes(d + "/data.dru"), QByteArray("unrelated"));
        EXPECT_EQ(test::FileBytes(d + "/beside.dru"), QByteArray("unrelated"));
        EXPECT_TRUE(QFileInfo(d + "/real/sub/link.dru").isSymLink());
    }

    // The settings file too: QSettings, reading through the link, finds the values.
    QString reason;
    test::PutFile(d + "/real/real.ini", "; mine\n");
    test::PutFile(d + "/real.ini", "unrelated");
    ASSERT_TRUE(WriteSettingsFile(d + "/alias/settings.ini", {{"Options/KPix", "2,5"}}, reason))
        << reason.toStdString();
    EXPECT_EQ(QSettings(d + "/alias/settings.ini", QSettings::IniFormat).value("Options/KPix").toString(), "2,5");
    EXPECT_EQ(test::FileBytes(d + "/real/real.ini"), QByteArray("; mine\n\n[Options]\nKPix=\"2,5\"\n"));
    EXPECT_EQ(test::FileBytes(d + "/real.ini"), QByteArray("unrelated"));
}

// The ext2 of a loop image: no fallocate. A file that must be rewritten in place (here one
// with a second name) is saved all the same, and a full disk still leaves it as it was.
TEST(WholeFileTarget, InPlaceWhereTheFileSystemCannotReserveSpace)
{
    test::SmallFileSystem disk(test::SmallFileSystem::Ext2{512});
    if (!disk.Error().empty())
        GTEST_SKIP() << disk.Error();
    const QString file = disk.Path("linked.dru"), second = disk.Path("second.dru");
    test::PutFile(file, "old content");
    ASSERT_EQ(link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
    {
        const int fd = open(QFile::encodeName(file).constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        EXPECT_NE(fallocate(fd, 0, 0, 100000), 0); // the point of this file system
        EXPECT_EQ(errno, EOPNOTSUPP);
        close(fd);
    }
    for (const QByteArray& bytes : {QByteArray(80016, 'n'), QByteArray("short")}) {
        QString reason;
        ASSERT_TRUE(WriteWholeFile(file, bytes, reason)) << reason.toStdString();
        EXPECT_EQ(test::FileBytes(second), bytes);
    }
    // Full: the part beyond the old length does not fit, and the old bytes stay.
    disk.Fill();
    QString reason;
    EXPECT_FALSE(WriteWholeFile(file, QByteArray(200000, 'x'), reason));
    EXPECT_EQ(reason, QStringLiteral("Нет свободного места на устройстве"));
    EXPECT_EQ(test::FileBytes(second), QByteArray("short"));
    // A new content no longer than the old needs no space.
    EXPECT_TRUE(WriteWholeFile(file, "tiny", reason)) << reason.toStdString();
    EXPECT_EQ(test::FileBytes(second), QByteArray("tiny"));
    EXPECT_EQ(Entries(disk.Path("")), (QStringList{"filler", "linked.dru", "second.dru"}));
}

// Runs Save as an ordinary user: as nobody in a child when the test runs as root. The
// child's answer: 0 saved, 1 refused (with the reason on its standard error), 2 no user.
bool SaveAsUser(const QString& file, const QByteArray& bytes, QString& reason)
{
    if (geteuid() != 0)
        return WriteWholeFile(file, bytes, reason);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0
            || setresuid(Nobody, Nobody, Nobody) != 0)
            _exit(2);
        QString why;
        const bool saved = WriteWholeFile(file, bytes, why);
        const QByteArray text = why.toUtf8();
        (void)!write(pipeFds[1], text.constData(), size_t(text.size()));
        _exit(saved ? 0 : 1);
    }
    close(pipeFds[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(pipeFds[0]);
    int status = -1;
    waitpid(child, &status, 0);
    reason = QString::fromUtf8(text);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
        reason += QStringLiteral(" (child status %1)").arg(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file the user may write, in a folder where he may make no file: written in place.
TEST(WholeFileTarget, AWritableFileInAFolderTheUserMayNotWriteIsSaved)
{
    const bool root = geteuid() == 0;
    QTemporaryDir dir;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString closed = dir.filePath("closed"), open = dir.filePath("open");
    ASSERT_TRUE(QDir().mkdir(closed));
    ASSERT_TRUE(QDir().mkdir(open));
    const QString file = closed + "/photo.bmp";
    test::PutFile(file, "old");
    Link(file, open + "/link.bmp");
    if (root) {
        for (const QString& path : {closed, open, file})
            ASSERT_EQ(chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0);
    }
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_EQ(chmod(QFile::encodeName(closed).constData(), 0555), 0);
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &before), 0);

    for (const QString& name : {file, open + "/link.bmp"}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = "new " + name.toUtf8();
        QString reason;
        ASSERT_TRUE(SaveAsUser(name, bytes, reason)) << reason.toStdString();
        EXPECT_EQ(test::FileBytes(file), bytes);
        struct stat after {};
        ASSERT_EQ(stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0644u);
        EXPECT_EQ(Entries(closed), QStringList{"photo.bmp"});
    }
    // A file the user may not write stays refused, and a new file in such a folder cannot be made.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0444), 0);
    QString reason;
    EXPECT_FALSE(SaveAsUser(file, "x", reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Отказано в доступе"))) << reason.toStdString();
    EXPECT_FALSE(SaveAsUser(closed + "/new.bmp", "x", reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Отказано в доступе"))) << reason.toStdString();
    EXPECT_EQ(Entries(closed), QStringList{"photo.bmp"});
    ASSERT_EQ(chmod(QFile::encodeName(closed).constData(), 0755), 0);

    // An immutable folder (only root may make one; its files may still be written).
    if (!root) {
        std::cerr << "[ SKIPPED  ] an immutable folder: needs root\n";
        return;
    }
    const QString frozen = dir.filePath("frozen");
    ASSERT_TRUE(QDir().mkdir(frozen));
    test::PutFile(frozen + "/sample.dru", "old");
    const int fd = ::open(QFile::encodeName(frozen).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
        std::cerr << "[ SKIPPED  ] an immutable folder: " << std::strerror(errno) << "\n";
        close(fd);
        return;
    }
    const bool saved = WriteWholeFile(frozen + "/sample.dru", "new", reason);
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_TRUE(saved) << reason.toStdString();
    EXPECT_EQ(test::FileBytes(frozen + "/sample.dru"), QByteArray("new"));
    EXPECT_EQ(Entries(frozen), QStringList{"sample.dru"});
}

// Under a file-size limit (prlimit --fsize) a save that would pass it fails with the reason,
// the old file stays and nothing is left; the process lives on.
TEST(WholeFileTarget, AFileSizeLimitFailsTheSaveAndNotTheProgram)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath("fresh.bmp"), linked = dir.filePath("linked.bmp");
    test::PutFile(fresh, "old");
    test::PutFile(linked, "old");
    ASSERT_EQ(link(QFile::encodeName(linked).constData(), QFile::encodeName(dir.filePath("second.bmp")).constData()),
              0);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(10);
        int failures = 0;
        for (const QString& name : {fresh, linked}) {
            QString reason;
            const bool saved = WriteWholeFile(name, QByteArray(1024 * 1024, 'x'), reason);
            if (saved || reason != QStringLiteral("Файл слишком велик"))
                ++failures;
        }
        // Below the limit, saves go on.
        QString reason;
        if (!WriteWholeFile(fresh, "small", reason))
            ++failures;
        _exit(failures);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::FileBytes(fresh), QByteArray("small"));
    EXPECT_EQ(test::FileBytes(linked), QByteArray("old"));
    EXPECT_EQ(Entries(dir.path()), (QStringList{"fresh.bmp", "linked.bmp", "second.bmp"}));
}

// Saves killed half-way (kill -9) leave their fresh files; the next save of the same name
// removes them, and nothing else: not what another name, another user or a running save has.
TEST(WholeFileTarget, WhatKilledSavesLeftGoesAtTheNextSave)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString file = dir.filePath("large.bmp");
    test::PutFile(file, "old");
    const QByteArray large(64 * 1024 * 1024, 'p');
    int caught = 0;
    for (int attempt = 0; attempt < 30 && caught < 3; ++attempt) {
        const QStringList before = Entries(folder);
        const pid_t child = fork();
        if (child == 0) {
            QString reason;
            WriteWholeFile(file, large, reason);
            _exit(0);
        }
        // Killed as soon as its fresh file is there.
        auto started = [&] {
            for (const QString& name : Entries(folder))
                if (!before.contains(name))
                    return true;
            return false;
        };
        for (int wait = 0; wait < 25000 && !started(); ++wait)
            usleep(200);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        // Each save took away what the one before it left: at most its own stays.
        const QStringList now = Entries(folder);
        EXPECT_LE(now.size(), 2) << now.join(' ').toStdString();
        if (now.size() == 2)
            ++caught;
    }
    ASSERT_GE(caught, 1) << "no save was caught half-way";
    // Each save killed left the file whole: the old one, or the new one of a save that ended.
    const QByteArray now = test::FileBytes(file);
    EXPECT_TRUE(now == "old" || now == large) << now.size();
    QStringList killed = Entries(folder);
    killed.removeAll("large.bmp");

    // What must stay: another name's, a link, a name this writer does not make, one that a
    // save in progress holds, and (as root) another user's.
    const QStringList kept = {".other.bmp.0123456789", ".large.bmp.ABCDEFGHIJ", ".large.bmp.012345678",
                              ".large.bmp.0000000001", ".large.bmp.0000000002"};
    for (const QString& name : kept.mid(0, 3))
        test::PutFile(dir.filePath(name), "x");
    Link(file, dir.filePath(".large.bmp.0000000001"));
    test::PutFile(dir.filePath(".large.bmp.0000000002"), "x");
    const int running = open(QFile::encodeName(dir.filePath(".large.bmp.0000000002")).constData(), O_RDONLY);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    QStringList expected = kept;
    if (geteuid() == 0) {
        test::PutFile(dir.filePath(".large.bmp.0000000003"), "x");
        ASSERT_EQ(chown(QFile::encodeName(dir.filePath(".large.bmp.0000000003")).constData(), Nobody, Nobody), 0);
        expected << ".large.bmp.0000000003";
    }

    QString reason;
    ASSERT_TRUE(WriteWholeFile(file, "saved", reason)) << reason.toStdString();
    close(running);
    EXPECT_EQ(test::FileBytes(file), QByteArray("saved"));
    expected << "large.bmp";
    expected.sort();
    EXPECT_EQ(Entries(folder), expected) << "killed: " << killed.join(' ').toStdString();
}

} // namespace
} // namespace druvik

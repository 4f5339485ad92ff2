// Only regular files are opened for reading; whatever else a name stands for is told
// in words at once.
#include "files/RegularFile.h"
#include "files/WholeFile.h"
#include "support/NoReadOverride.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <tuple>

#include <fcntl.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace druvik {
namespace {

TEST(RegularFile, OnlyARegularFileOrALinkToOneIsOpened)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.dru"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("sample");
    }
    const QString fifo = dir.filePath(QStringLiteral("x.dru"));
    // A read-only open of a named pipe with no writer blocks, which is why each case runs on its
    // own thread below.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = dir.filePath(QStringLiteral("s.bmp"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    // The zeroed address plus the strict size check keep the copied name terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(socketName.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    // Binding leaves a socket entry at the path for the opener to meet.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const QString toFile = dir.filePath(QStringLiteral("link.dru"));
    const QString toFifo = dir.filePath(QStringLiteral("pipe-link.dru"));
    // Links are followed: the link to the file opens, and the link to the pipe is reported under
    // the link's own name.
    ASSERT_TRUE(QFile::link(file, toFile));
    ASSERT_TRUE(QFile::link(fifo, toFifo));

    struct Case {
        QString name;
        FileOpenStatus status;
        QString reason;
    };
    // A path through a regular file, as a.dru/inside, counts as missing. Opened and missing cases
    // come with no reason text.
    const Case cases[] = {
        {file, FileOpenStatus::Opened, {}},
        {toFile, FileOpenStatus::Opened, {}},
        {dir.filePath(QStringLiteral("missing.dru")), FileOpenStatus::Missing, {}},
        {dir.filePath(QStringLiteral("a.dru/inside")), FileOpenStatus::Missing, {}},
        {QString(), FileOpenStatus::Missing, {}},
        {fifo, FileOpenStatus::NotAFile, fifo + QStringLiteral(": это именованный канал, а не файл")},
        {toFifo, FileOpenStatus::NotAFile, toFifo + QStringLiteral(": это именованный канал, а не файл")},
        {dir.path(), FileOpenStatus::NotAFile, dir.path() + QStringLiteral(": это папка, а не файл")},
        {QStringLiteral("/dev/null"), FileOpenStatus::NotAFile,
         QStringLiteral("/dev/null: это устройство, а не файл")},
        {socketPath, FileOpenStatus::NotAFile, socketPath + QStringLiteral(": это сокет, а не файл")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A pipe without a writer would hold a blocking open for good: each case must come back.
        auto opened = std::async(std::launch::async, [&c] {
            QFile f;
            QString reason;
            const FileOpenStatus status = OpenRegularFile(c.name, f, reason);
            return std::make_tuple(status, reason, f.isOpen() ? f.readAll() : QByteArray("closed"));
        });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the stuck open go before failing, so the test program ends.
            const int w = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close(w);
            ADD_FAILURE() << "the open waited";
            // The task holds c by reference, so it must end before the loop moves on.
            opened.wait();
            continue;
        }
        const auto [status, reason, bytes] = opened.get();
        EXPECT_EQ(int(status), int(c.status));
        EXPECT_EQ(reason, c.reason);
        // "closed" marks a file left unopened, so a refused case that still opens the file fails
        // here.
        EXPECT_EQ(bytes, c.status == FileOpenStatus::Opened ? QByteArray("sample") : QByteArray("closed"));
    }
    ::close(sock);
}

TEST(RegularFile, AFileThatMayNotBeReadIsToldApartFromAMissingOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("locked.bmp"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // With every permission bit cleared, the owner may not read the file either.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
    test::NoReadOverride noOverride;
    // If the read still succeeds in this environment, the denied case cannot be reached, so the
    // test stops here.
    ASSERT_FALSE(QFile(file).open(QIODevice::ReadOnly)) << "the file can still be read";
    QFile f;
    QString reason;
    // Denied is a status of its own, not Missing, even though nothing was opened.
    EXPECT_EQ(int(OpenRegularFile(file, f, reason)), int(FileOpenStatus::Denied));
    EXPECT_FALSE(f.isOpen());
    // Worded as a writer words the same failure.
    QString written;
    // Mode 0500 lets the folder be listed but not written, so creating new.bmp fails for want of
    // permission.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
    EXPECT_FALSE(WriteWholeFile(dir.filePath(QStringLiteral("new.bmp")), "x", written));
    // Write permission is restored so the temporary folder can remove itself.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    EXPECT_EQ(reason, QStringLiteral("Отказано в доступе"));
    // Reader and writer word the permission failure with the same text.
    EXPECT_EQ(written, reason);
}

} // namespace
} // namespace druvik

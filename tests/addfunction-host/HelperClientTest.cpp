// The helper client: the room a sandboxed picture decoder gets, the fallback it takes on
// request, the seals of the shared memory.
#include "addfunction-host/HelperClient.h"
#include "addfunction-host/Seals.h"
#include "image/MultImage.h"
#include "image/PictureDecoding.h"

#include "support/HelperProcesses.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace druvik {
namespace {

QString SmallPng(const QString& path)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(0xFF336699u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "png").write(image));
    test::PutFile(path, bytes);
    return path;
}

// A decoder that tells by its exit code what its room let it do: 16, plus 1 when it
// could write into /tmp, 2 into the home folder, 4 when it sees a network interface
// besides the loopback, 8 when it sees what the home folder holds.
const char RoomProbe[] = R"sh(#!/bin/sh
code=16
probe=/tmp/druvik-room-probe-$$
if touch "$probe" 2>/dev/null; then rm -f "$probe"; code=$((code + 1)); fi
if touch "$HOME/probe" 2>/dev/null; then code=$((code + 2)); fi
if [ "$(grep -c : /proc/net/dev)" -gt 1 ]; then code=$((code + 4)); fi
if [ -n "$(ls -A "$HOME" 2>/dev/null)" ]; then code=$((code + 8)); fi
exit $code
)sh";

class HelperClient : public ::testing::Test {
protected:
    ~HelperClient() override
    {
        SetHelperPath({});
        qunsetenv("DRUVIK_NO_SANDBOX");
        if (!savedHome.isEmpty())
            qputenv("HOME", savedHome);
    }
    QString Decoded(const QString& probe)
    {
        SetHelperPath(probe);
        const QString picture = SmallPng(dir.filePath(QStringLiteral("small.png")));
        QImage image;
        scope.dialogs.messages.clear();
        EXPECT_FALSE(multImage.LoadPicture(picture, image));
        return scope.dialogs.messages.value(0);
    }
    QTemporaryDir dir;
    test::DialogsScope scope;
    TMultImage multImage;
    QByteArray savedHome = qgetenv("HOME");
};

TEST_F(HelperClient, TheDecodersRoomHasNoNetworkNoHomeAndNothingToWrite)
{
    if (!HelperProcess::SandboxWorks())
        GTEST_SKIP() << "no sandbox here (bwrap or user namespaces refused)";
    const QString probe = dir.filePath(QStringLiteral("probe"));
    test::PutFile(probe, RoomProbe);
    ASSERT_TRUE(QFile::setPermissions(probe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    test::PutFile(home + QStringLiteral("/secret"), "letters");
    qputenv("HOME", QFile::encodeName(home));
    EXPECT_TRUE(Decoded(probe).endsWith(QStringLiteral("программа чтения рисунков завершилась с кодом 16")))
        << Decoded(probe).toStdString();
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/probe")));

    // The switch for the fallback: the same decoder in the user's own room.
    qputenv("DRUVIK_NO_SANDBOX", "1");
    EXPECT_FALSE(HelperProcess::SandboxWorks());
    EXPECT_TRUE(Decoded(probe).endsWith(QStringLiteral("с кодом 27")) || Decoded(probe).endsWith(QStringLiteral("с кодом 31")))
        << Decoded(probe).toStdString();
}

TEST_F(HelperClient, APictureIsDecodedOnBothWays)
{
    for (const char* fallback : {"0", "1"}) {
        SCOPED_TRACE(fallback);
        qputenv("DRUVIK_NO_SANDBOX", fallback);
        QImage image;
        ASSERT_TRUE(multImage.LoadPicture(SmallPng(dir.filePath(QStringLiteral("small.png"))), image));
        EXPECT_EQ(image.size(), QSize(4, 3));
        EXPECT_EQ(image.pixel(3, 2), 0xFF336699u);
        // Nothing is left of the helper that decoded, nor of the one kept ready once it is ended.
        EndSparePictureDecoder();
        EXPECT_TRUE(test::Descendants().isEmpty());
    }
}

TEST(Seals, AWriteSealWaitsAMomentForAMappingOnItsWayOutAndNotForOneThatStays)
{
    const size_t size = 1 << 16;
    const int fd = memfd_create("seal-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
    void* kept = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(kept, MAP_FAILED);
    errno = 0;
    EXPECT_FALSE(AddSeals(fd, F_SEAL_WRITE));
    EXPECT_EQ(errno, EBUSY);

    // Released a moment after the first try: the seal holds.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        munmap(kept, size);
    });
    const bool sealed = AddSeals(fd, F_SEAL_WRITE);
    release.join();
    EXPECT_TRUE(sealed);
    EXPECT_EQ(fcntl(fd, F_GET_SEALS) & F_SEAL_WRITE, F_SEAL_WRITE);
    EXPECT_EQ(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    close(fd);
}

} // namespace
} // namespace druvik

// Libraries that turn on the processes around their helper: signals to -1 and to the
// parent, a process that escapes the helper's session and keeps writing the picture, a
// reach into the program's memory and descriptors. Run only as an ordinary user inside
// a user and pid namespace of its own (tests/support/isolated), in the sandbox and in the
// fallback the program takes where the system refuses sandboxes (DRUVIK_NO_SANDBOX=1).
#include "SharedPicture.h"
#include "addfunction-host/HelperClient.h"
#include "app/AddFunctionHost.h"
#include "app/AddFunctions.h"

#include "support/HelperProcesses.h"
#include "support/UserFunctionCalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace druvik {
namespace {

using test::CallError;
using test::LibraryPath;


enum class Way { Sandbox, Fallback };

std::string WayName(const testing::TestParamInfo<Way>& info)
{
    return info.param == Way::Sandbox ? "Sandbox" : "Fallback";
}


// Every process of the helper program still there in this namespace, ended.
void EndStrayHelpers()
{
    const auto all = test::Processes();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.value().Name.startsWith("druvik2-addfunc"))
            kill(pid_t(it.key()), SIGKILL);
}

// Whether this test program runs as tests/support/isolated starts it: not as root, in a
// pid namespace whose first process is the wrapper's shell.
bool Isolated()
{
    QFile init(QStringLiteral("/proc/1/cmdline"));
    return geteuid() != 0 && qgetenv("DRUVIK_ISOLATED") == "1" && init.open(QIODevice::ReadOnly) &&
           init.read(4096).contains(QByteArray("\0isolated\0", 10));
}

class HostileLibraries : public testing::TestWithParam<Way> {
protected:
    void SetUp() override
    {
        // Never on the machine itself.
        if (qgetenv("DRUVIK_ISOLATION_REFUSED") == "1" && !Isolated())
            GTEST_SKIP() << "this system gives no user and pid namespace to run these in";
        ASSERT_TRUE(Isolated()) << "run only through tests/support/isolated";
        if (GetParam() == Way::Fallback)
            qputenv("DRUVIK_NO_SANDBOX", "1");
        else if (!HelperProcess::SandboxWorks())
            GTEST_SKIP() << "no sandbox here (bwrap or user namespaces refused)";
        ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestBreakout")));
        picture.fill(0xFF808080u);
    }
    void TearDown() override
    {
        FreeAddFunctions();
        qunsetenv("DRUVIK_NO_SANDBOX");
        EndStrayHelpers();
    }
    QImage picture{16, 8, QImage::Format_RGB32};
};

// Only in the sandbox: in the fallback these end the program (README).
TEST_P(HostileLibraries, SignalsToEveryProcessAndToTheParentReachOnlyTheHelpersOwn)
{
    if (GetParam() == Way::Fallback)
        GTEST_SKIP() << "in the fallback a library signals the user's processes as any program can";
    // A process of the user beside the program, which kill(-1) would end too.
    QProcess neighbour;
    neighbour.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(neighbour.waitForStarted());
    double r = 0;
    EXPECT_EQ(CallError(0, picture, r), "");
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(CallError(1, picture, r), "");
    EXPECT_EQ(r, 2.0);
    EXPECT_EQ(neighbour.state(), QProcess::Running);
    neighbour.kill();
    neighbour.waitForFinished();
}

TEST_P(HostileLibraries, AProcessThatLeavesTheHelpersSessionNeverHandsOverAPictureStillBeingWritten)
{
    const QImage original = picture;
    double r = 0;
    const std::string error = CallError(2, picture, r);
    if (GetParam() == Way::Sandbox) {
        // It ends with the call: the picture taken is what it was at that end, for good.
        EXPECT_EQ(error, "");
        EXPECT_EQ(r, 3.0);
        EXPECT_TRUE(test::NothingLeftOfTheHelpers({}));
        const QImage taken = picture.copy();
        QThread::msleep(100);
        EXPECT_EQ(picture, taken);
        const uint32_t first = reinterpret_cast<const uint32_t*>(taken.constBits())[0];
        EXPECT_EQ(first >> 24, 0xFFu);
    } else {
        // It outlives the call: the picture is refused, the old one stays.
        EXPECT_EQ(error, "Функция пользователя \"Escape\" не выполнена: рисунок все еще изменяется процессом, "
                         "запущенным функцией (Устройство или ресурс заняты)");
        EXPECT_EQ(picture, original);
        EXPECT_EQ(r, 0.0);
    }
}

TEST_P(HostileLibraries, TheProgramIsNeitherTracedNorReadNorRobbedOfItsDescriptors)
{
    // In the sandbox the program has no process id the library could name: it looks for
    // it among the processes it sees.
    ProtectProgramProcess();
    if (GetParam() == Way::Fallback)
        qputenv("D2_TEST_TARGET_PID", QByteArray::number(QCoreApplication::applicationPid()));
    else
        qputenv("D2_TEST_TARGET_EXE", QFile::encodeName(QCoreApplication::applicationFilePath()));
    double r = -1;
    EXPECT_EQ(CallError(3, picture, r), "");
    qunsetenv("D2_TEST_TARGET_PID");
    qunsetenv("D2_TEST_TARGET_EXE");
    prctl(PR_SET_DUMPABLE, 1); // (the sanitizers' leak check traces this process)
    EXPECT_EQ(r, 0.0) << "ways that reached the program";
}

// The memory this test program may use by its cgroup (v2 memory.max, v1
// memory.limit_in_bytes), or 0 when unlimited or unknown.
qint64 CgroupMemoryLimit()
{
    QFile groups(QStringLiteral("/proc/self/cgroup"));
    if (!groups.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : groups.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(':');
        if (f.size() < 3)
            continue;
        const QString path = QString::fromUtf8(f[2]);
        const QString file = f[1].isEmpty() ? QStringLiteral("/sys/fs/cgroup") + path + QStringLiteral("/memory.max")
                             : f[1] == "memory" ? QStringLiteral("/sys/fs/cgroup/memory") + path +
                                                      QStringLiteral("/memory.limit_in_bytes")
                                                : QString();
        QFile limit(file);
        bool number = false;
        const qint64 bytes = !file.isEmpty() && limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toLongLong(&number) : 0;
        if (number && bytes > 0 && bytes < (qint64(1) << 40))
            return bytes;
    }
    return 0;
}

// A real out-of-memory kill takes the whole machine's memory unless a cgroup limits it:
// run by hand in a memory-limited cgroup (see the helpers' note), skipped elsewhere.
TEST_P(HostileLibraries, AFunctionThatTheOutOfMemoryKillerEndsIsToldByMemoryAndTheProgramGoesOn)
{
    const qint64 limit = CgroupMemoryLimit();
    if (limit == 0 || limit > (qint64(2) << 30))
        GTEST_SKIP() << "not in a memory-limited cgroup";
    double r = 0;
    EXPECT_EQ(CallError(4, picture, r),
              "Функция пользователя \"Hog\" завершилась аварийно: сигнал 9 (SIGKILL): недостаточно памяти");
    EXPECT_EQ(r, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Ways, HostileLibraries, testing::Values(Way::Sandbox, Way::Fallback), WayName);

} // namespace
} // namespace druvik

// The plug-in library binding and the picture window's user-function command, on the
// example library built beside the tests and on deliberately faulty ones.
#include "ImageFormFixture.h"
#include "support/HelperProcesses.h"
#include "support/UserFunctionCalls.h"

#include "SharedPicture.h"
#include "app/AddFunctions.h"
#include "core/NumberText.h"
#include "app/PictureMessage.h"
#include "statistics/ResultsLog.h"
#include "statistics/StatForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>

namespace druvik {
namespace {

using test::CallError;
using test::HelperChildren;
using test::HelperKeepsItsSignals;
using test::LibraryPath;
using test::NothingLeftOfTheHelpers;


const QStringList ExampleNames{QStringLiteral("Средняя яркость"), QStringLiteral("Число черных пикселей"),
                               QStringLiteral("Негатив (изменяет рисунок)")};

// The state letter of process Pid (R, S, Z ...), or 0 when it is gone.
char ProcessState(qint64 Pid)
{
    QFile stat(QStringLiteral("/proc/") + QString::number(Pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Whether process Pid is gone (or a zombie) within Ms milliseconds.
bool EndsSoon(qint64 Pid, int Ms = 5000)
{
    QDeadlineTimer deadline(Ms);
    for (;;) {
        const char state = ProcessState(Pid);
        if (state == 0 || state == 'Z')
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// The fields of /proc/Pid/stat after the command's name (field 3 on), or none.
QList<QByteArray> StatFields(qint64 Pid)
{
    QFile stat(QStringLiteral("/proc/") + QString::number(Pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).trimmed().split(' ');
}

// Runs Action once, Delay ms after the event loop next runs (during a call).
void After(int Delay, const std::function<void()>& Action)
{
    QTimer::singleShot(Delay, Action);
}

class AddFunctionsTest : public ::testing::Test {
protected:
    void TearDown() override { FreeAddFunctions(); }

    HelperKeepsItsSignals keepSignals;
};

TEST_F(AddFunctionsTest, BindsTheExampleLibraryBesideTheProgram)
{
    EXPECT_EQ(AddFunctionsLibraryPath(), LibraryPath("D2AddFunctions"));
    ASSERT_TRUE(LoadAddFunctionsFrom(AddFunctionsLibraryPath()));
    ASSERT_EQ(AddFunctionsCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AddFunctionName(i), ExampleNames[i]);
        EXPECT_TRUE(AddFunctionBound(i));
    }
    EXPECT_EQ(AddFunctionName(3), QString());
    EXPECT_EQ(AddFunctionName(-1), QString());

    // Mean brightness, black pixels and the negative on a 2 x 2 picture.
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, 0xFF000000u);
    picture.setPixel(1, 0, 0xFF000000u);
    picture.setPixel(0, 1, 0xFFFFFFFFu);
    picture.setPixel(1, 1, 0xFF306090u); // (48 + 96 + 144) / 3 = 96
    double r = -1;
    ASSERT_TRUE(CallAddFunction(0, picture, r));
    EXPECT_DOUBLE_EQ(r, (255.0 + 96.0) / 4.0);
    ASSERT_TRUE(CallAddFunction(1, picture, r));
    EXPECT_EQ(r, 2.0);
    ASSERT_TRUE(CallAddFunction(2, picture, r));
    EXPECT_EQ(r, 4.0);
    EXPECT_EQ(picture.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixel(0, 1), 0xFF000000u);
    EXPECT_EQ(picture.pixel(1, 1), 0xFFCF9F6Fu);

    // A picture of another format is worked on as RGB32; an empty one gives no pixels.
    QImage grey(3, 1, QImage::Format_Grayscale8);
    grey.fill(0);
    ASSERT_TRUE(CallAddFunction(1, grey, r));
    EXPECT_EQ(r, 3.0);
    EXPECT_EQ(grey.format(), QImage::Format_RGB32);
    QImage empty;
    ASSERT_TRUE(CallAddFunction(1, empty, r));
    EXPECT_EQ(r, 0.0);
}

TEST_F(AddFunctionsTest, LibrariesThatCannotBeBoundOfferNothing)
{
    struct Case {
        const char* what;
        QString path;
    } cases[] = {
        {"missing file", LibraryPath("D2AddFunctionsMissing")},
        {"not absolute", QStringLiteral("libD2AddFunctions.so")},
        {"empty", QString()},
        {"not a library", QString::fromUtf8(DRUVIK_TEST_DATA) + QStringLiteral("/../app/AddFunctionsTest.cpp")},
        {"no Get_Names_D2AddFunctions", LibraryPath("D2AddFunctionsTestNoNames")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadAddFunctionsFrom(AddFunctionsLibraryPath())); // an earlier binding is released
        EXPECT_FALSE(LoadAddFunctionsFrom(c.path));
        EXPECT_EQ(AddFunctionsCount, 0);
        EXPECT_EQ(AddFunctionsNames, nullptr);
        EXPECT_TRUE(AddFunctionsLibPath.isEmpty());
        EXPECT_FALSE(AddFunctionBound(0));
        QImage picture(1, 1, QImage::Format_RGB32);
        double r = 7;
        EXPECT_FALSE(CallAddFunction(0, picture, r));
        EXPECT_EQ(r, 7.0);
    }
}

TEST_F(AddFunctionsTest, NoFunctionsWhenTheLibraryReportsNone)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestNone"))); // N = -5, no records
    EXPECT_EQ(AddFunctionsCount, 0);
    EXPECT_EQ(AddFunctionName(0), QString());
    EXPECT_FALSE(AddFunctionBound(0));
}

TEST_F(AddFunctionsTest, OnlyExportedFunctionsOfTheTableAreBound)
{
    // 120 reported, function1, function3, function5 and function101 exported.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestGaps")));
    ASSERT_EQ(AddFunctionsCount, D2_ADDFUNCTIONS_MAX);
    EXPECT_EQ(AddFunctionName(0), QStringLiteral("first")); // only the length byte's characters
    EXPECT_EQ(AddFunctionName(1), QString());
    EXPECT_EQ(AddFunctionName(2), QString(255, QChar(0x0410)));
    EXPECT_EQ(AddFunctionName(99), QStringLiteral("f100"));
    EXPECT_EQ(AddFunctionName(100), QString());
    for (int index : {-1, 0, 1, 2, 3, 4, 99, 100, 119, 120})
        EXPECT_EQ(AddFunctionBound(index), index == 0 || index == 2 || index == 4) << index;
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(0xFF123456u);
    double r = 0;
    EXPECT_FALSE(CallAddFunction(1, picture, r));
    EXPECT_EQ(picture.pixel(0, 0), 0xFF123456u);
    ASSERT_TRUE(CallAddFunction(0, picture, r));
    EXPECT_EQ(r, double(0x123456)); // the former pixel without its alpha byte
    EXPECT_EQ(picture.pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(AddFunctionsTest, NamesAreDecodedFromWindows1251)
{
    TAddFunctionName record{};
    const char bytes[] = "\xa8\xb8\xb9\x88\xab\xbb Ab\xc0\xdf\xe0\xff";
    record.Length = uint8_t(sizeof bytes - 1);
    std::memcpy(record.Text, bytes, sizeof bytes - 1);
    record.Text[record.Length] = 'z'; // after the name: not read
    EXPECT_EQ(DecodeAddFunctionName(record), QStringLiteral("Ёё№€«» AbАЯая"));
}

TEST_F(AddFunctionsTest, ALibraryThatCannotBeBoundIsReportedWithTheLoadersReason)
{
    const std::string notFound = "Не удается найти libD2AddFunctions.so";
    const std::string notLoaded = "Не удается загрузить libD2AddFunctions.so";
    const QString missingHost = QCoreApplication::applicationDirPath() + QStringLiteral("/no-such-helper");
    struct Case {
        const char* what;
        QString path;
        std::string first; // the first line
        QString reason;    // held by the second line: the loader's words, or what the library did
        int timeout = AddFunctionsReadTimeout;
        QString host = QString();
    } cases[] = {
        {"missing file", LibraryPath("D2AddFunctionsMissing"), notFound,
         LibraryPath("D2AddFunctionsMissing") + QStringLiteral(": cannot open shared object file: No such file or directory")},
        {"not a shared object", QString::fromUtf8(DRUVIK_TEST_DATA) + QStringLiteral("/../app/AddFunctionsTest.cpp"),
         notLoaded, QStringLiteral("invalid ELF header")},
        {"a symbol missing", LibraryPath("D2AddFunctionsTestNoNames"), notLoaded,
         QStringLiteral("undefined symbol: Get_Names_D2AddFunctions")},
        {"a name list that crashes", LibraryPath("D2AddFunctionsTestNamesCrash"), notLoaded,
         QStringLiteral("Чтение списка функций завершилось аварийно: сигнал 11 (SIGSEGV)")},
        {"a constructor that crashes", LibraryPath("D2AddFunctionsTestLoadCrash"), notLoaded,
         QStringLiteral("Чтение списка функций завершилось аварийно: сигнал 11 (SIGSEGV)")},
        {"a count that exits with a code of the helper's", LibraryPath("D2AddFunctionsTestNamesExit"), notLoaded,
         QStringLiteral("Чтение списка функций завершилось аварийно: код выхода 65")},
        {"a name list that never returns", LibraryPath("D2AddFunctionsTestNamesHang"), notLoaded,
         QStringLiteral("Библиотека не ответила за 0,3 с"), 300},
        {"no helper", LibraryPath("D2AddFunctionsExample"), notLoaded,
         QStringLiteral("Не найдена программа ") + missingHost + QStringLiteral(", которая выполняет функции пользователя"),
         AddFunctionsReadTimeout, missingHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::DialogsScope scope;
        SetAddFunctionHost(c.host);
        LoadAddFunctions(c.path, c.timeout);
        SetAddFunctionHost(QString());
        EXPECT_EQ(AddFunctionsCount, 0);
        EXPECT_FALSE(AddFunctionBound(0));
        ASSERT_EQ(scope.dialogs.messages.size(), 1);
        const QStringList lines = scope.dialogs.messages[0].split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << scope.dialogs.messages[0].toStdString();
        EXPECT_EQ(lines[0].toStdString(), c.first);
        EXPECT_TRUE(lines[1].contains(c.reason)) << lines[1].toStdString();
        EXPECT_TRUE(HelperChildren().isEmpty()); // a helper that hung is ended
    }
    test::DialogsScope scope;
    LoadAddFunctions(LibraryPath("D2AddFunctionsExample"));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_EQ(AddFunctionsCount, 3);
}

TEST_F(AddFunctionsTest, TheNamesAreTheProgramsOwnCopy)
{
    // Read in the helper: nothing of the library is mapped into this process.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestCrash")));
    ASSERT_EQ(AddFunctionsCount, 7);
    EXPECT_EQ(AddFunctionName(6), QStringLiteral("Infinity"));
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libD2AddFunctionsTestCrash.so"));
}


TEST_F(AddFunctionsTest, AFunctionThatEndsItsProcessLeavesThePictureAndIsReported)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestCrash")));
    ASSERT_EQ(AddFunctionsCount, 7);
    // Each of them blackens the top row before it ends.
    const struct Case {
        int index;
        std::string error;
    } cases[] = {
        {0, "Функция пользователя \"Crash\" завершилась аварийно: сигнал 11 (SIGSEGV)"},
        {1, "Функция пользователя \"Abort\" завершилась аварийно: сигнал 6 (SIGABRT)"},
        {2, "Функция пользователя \"Exit\" завершилась аварийно: код выхода 3"},
        {3, "Функция пользователя \"Quiet exit\" завершилась, не вернув результат"},
    };
    QImage original(5, 3, QImage::Format_RGB32);
    original.fill(0xFF808080u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        QImage picture = original.copy();
        double r = 123;
        EXPECT_EQ(CallError(c.index, picture, r), c.error);
        EXPECT_EQ(picture, original);
        EXPECT_EQ(r, 123.0);
    }
    // The program goes on: a good function of the same library changes the picture.
    QImage picture = original.copy();
    double r = 0;
    EXPECT_EQ(CallError(4, picture, r), "");
    EXPECT_EQ(r, 15.0);
    EXPECT_EQ(picture.pixel(4, 2), 0xFF7F7F7Fu);
}

TEST_F(AddFunctionsTest, AnExitCodeOfTheFunctionIsTheFunctionsOwn)
{
    // The helper's own failures have the codes 64 to 67: a function exiting with them
    // is still reported as the function's end.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestRunaway")));
    QImage original(3, 2, QImage::Format_RGB32);
    original.fill(0xFF808080u);
    for (int code = ahxUsage; code <= ahxFunction; ++code) {
        SCOPED_TRACE(code);
        QImage picture = original.copy();
        double r = 5;
        EXPECT_EQ(CallError(code - ahxUsage + 1, picture, r),
                  "Функция пользователя \"Exit " + std::to_string(code) + "\" завершилась аварийно: код выхода " +
                      std::to_string(code));
        EXPECT_EQ(picture, original);
        EXPECT_EQ(r, 5.0);
    }
}

TEST_F(AddFunctionsTest, AMissingOrFailingHelperGetsItsOwnMessage)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestCrash")));
    EXPECT_EQ(AddFunctionHostPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/druvik2-addfunction"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto script = [&](const char* name, const QByteArray& text) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString missing = dir.filePath(QStringLiteral("druvik2-addfunction"));
    const QString badInterpreter = script("bad-interpreter", "#!/nonexistent/interpreter\n");
    // In the sandbox bwrap itself starts the helper and tells a failed start by its exit code.
    const std::string notStarted = HelperProcess::SandboxWorks()
                                       ? std::string("Функция пользователя \"Negative\" завершилась аварийно: код выхода 1")
                                       : "Не удается запустить " + badInterpreter.toStdString() + ": ";
    const QString exits5 = script("exits5", "#!/bin/sh\nexit 5\n");
    const QString exits0 = script("exits0", "#!/bin/sh\nexit 0\n");
    const QString usage = script("usage", "#!/bin/sh\nexit 64\n");
    const struct Case {
        QString host;
        std::string error;
    } cases[] = {
        {missing, "Не найдена программа " + missing.toStdString() + ", которая выполняет функции пользователя"},
        {dir.path(), "Не найдена программа " + dir.path().toStdString() + ", которая выполняет функции пользователя"},
        {badInterpreter, notStarted},
        {exits5, "Функция пользователя \"Negative\" завершилась аварийно: код выхода 5"},
        {exits0, "Функция пользователя \"Negative\" завершилась, не вернув результат"},
        {usage, "Функция пользователя \"Negative\" не выполнена: ошибка программы " + usage.toStdString() + " (код 64)"},
    };
    QImage original(2, 2, QImage::Format_RGB32);
    original.fill(0xFF102030u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        SetAddFunctionHost(c.host);
        QImage picture = original;
        double r = 9;
        const std::string error = CallError(4, picture, r);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(picture, original);
        EXPECT_EQ(r, 9.0);
    }
    SetAddFunctionHost(QString());
    EXPECT_EQ(AddFunctionHostPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/druvik2-addfunction"));
}

// The helper run by hand on a region of the given size holding a header that claims
// Width x Height; its exit code and the status and message it left.
struct HostRun {
    int exitCode = -1;
    uint32_t status = 0;
    std::string message;
};

// A region of Size bytes holding a picture header that claims Width x Height, as the
// program makes it for the helper; released with the object.
class HostRegion {
public:
    HostRegion(int width, int height, uint64_t size) : FSize(size)
    {
        FFd = memfd_create("host-test", MFD_CLOEXEC);
        EXPECT_GE(FFd, 0);
        EXPECT_EQ(ftruncate(FFd, off_t(size)), 0);
        FBase = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
        EXPECT_NE(FBase, MAP_FAILED);
        Header() = SharedPictureHeader{SharedPictureMagic, SharedPictureVersion, size, width, height, 99, 0, 0, {}};
    }
    ~HostRegion()
    {
        munmap(FBase, FSize);
        close(FFd);
    }
    HostRegion(const HostRegion&) = delete;
    HostRegion& operator=(const HostRegion&) = delete;

    SharedPictureHeader& Header() { return *static_cast<SharedPictureHeader*>(FBase); }
    int Fd() const { return FFd; }
    // Lets a process started by Process inherit the region.
    void Share(QProcess& Process) const
    {
        const int fd = FFd;
        Process.setChildProcessModifier([fd] { fcntl(fd, F_SETFD, 0); });
    }

private:
    uint64_t FSize;
    int FFd = -1;
    void* FBase = nullptr;
};

HostRun RunHost(const QStringList& before, int width, int height, uint64_t regionSize, const QString& sizeArgument,
                const QStringList& after)
{
    HostRun run;
    HostRegion region(width, height, regionSize);
    QProcess process;
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/druvik2-addfunction"));
    process.setArguments(QStringList(before) << QString::number(region.Fd()) << sizeArgument << after);
    region.Share(process);
    process.start();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    const SharedPictureHeader& header = region.Header();
    run.exitCode = process.exitCode();
    run.status = header.Status;
    run.message = std::string(header.Message, strnlen(header.Message, sizeof header.Message));
    return run;
}

TEST(AddFunctionHost, ChecksItsArgumentsAndTheSharedPictureBeforeCallingAnything)
{
    const QString crash = LibraryPath("D2AddFunctionsTestCrash");
    const uint64_t size = SharedPictureSize(4, 3);
    const QString sizeText = QString::number(size);
    const QStringList parent{QString::number(QCoreApplication::applicationPid())};
    const struct Case {
        const char* what;
        QStringList before;
        int width, height;
        uint64_t regionSize;
        QString sizeArgument;
        int exitCode;
        uint32_t status;
        std::string message;
        QStringList after = {};
    } cases[] = {
        {"a good call", {crash, "5"}, 4, 3, size, sizeText, 0, spsDone, ""},
        {"an empty parent", {crash, "5"}, 4, 3, size, sizeText, ahxUsage, 99, "", {QString()}},
        {"a parent that is not its parent", {crash, "5"}, 4, 3, size, sizeText, ahxUsage, 99, "",
         {QString::number(getppid())}},
        {"a picture read as a list of names", {crash, "names"}, 4, 3, size, sizeText, ahxMemory, 99, ""},
        {"a library by a bare name", {"libD2AddFunctionsTestCrash.so", "5"}, 4, 3, size, sizeText, ahxUsage, 99, ""},
        {"number 0", {crash, "0"}, 4, 3, size, sizeText, ahxUsage, 99, ""},
        {"number 101", {crash, "101"}, 4, 3, size, sizeText, ahxUsage, 99, ""},
        {"a leading zero", {crash, "05"}, 4, 3, size, sizeText, ahxUsage, 99, ""},
        {"a region smaller than said", {crash, "5"}, 4, 3, size - 4, sizeText, ahxMemory, 99, ""},
        {"a header claiming more rows", {crash, "5"}, 4, 4, size, sizeText, ahxMemory, 99, ""},
        {"a header claiming a negative width", {crash, "5"}, -4, -3, size, sizeText, ahxMemory, 99, ""},
        {"a function not exported", {crash, "8"}, 4, 3, size, sizeText, ahxFunction, spsFailed,
         "в библиотеке нет функции function8"},
        {"a library that does not load", {QString::fromUtf8(DRUVIK_TEST_DATA), "1"}, 4, 3, size, sizeText, ahxLibrary,
         spsFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun run = RunHost(c.before, c.width, c.height, c.regionSize, c.sizeArgument,
                                    c.after.isEmpty() ? parent : c.after);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.status, c.status);
        if (!c.message.empty()) {
            EXPECT_EQ(run.message, c.message);
        }
    }
}

TEST(AddFunctionHost, EndsWithTheProgramThatStartedIt)
{
    // A shell stands for the program: it starts the helper on a function that never
    // returns and is then killed; also when the function has cleared the helper's own
    // death signal, and when the library's constructor has also sent its group SIGTERM
    // and the helper's watcher SIGTERM and the signals 32 and 33.
    const struct Case {
        const char* library;
        const char* number;
    } cases[] = {{"D2AddFunctionsTestRunaway", "1"}, {"D2AddFunctionsTestHostile", "3"}, {"D2AddFunctionsTestLoadSignal", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        const uint64_t size = SharedPictureSize(2, 2);
        HostRegion region(2, 2, size);
        const volatile uint32_t& status = region.Header().Status; // written by the helper
        QProcess shell;
        shell.setProgram(QStringLiteral("/bin/sh"));
        shell.setArguments({QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" $4 \"$2\" \"$3\" $$ & echo $!; wait"),
                            QCoreApplication::applicationDirPath() + QStringLiteral("/druvik2-addfunction"),
                            LibraryPath(c.library), QString::number(region.Fd()), QString::number(size),
                            QLatin1String(c.number)});
        region.Share(shell);
        shell.start();
        ASSERT_TRUE(shell.waitForReadyRead(10000));
        const qint64 helper = shell.readLine().trimmed().toLongLong();
        ASSERT_GT(helper, 0);
        // Running the function: it has blackened the top row.
        QDeadlineTimer deadline(10000);
        while (status != spsCalled && !deadline.hasExpired())
            QThread::msleep(10);
        EXPECT_EQ(status, spsCalled);
        QThread::msleep(100); // the function is past its first steps
        EXPECT_EQ(ProcessState(helper), 'R');

        kill(pid_t(shell.processId()), SIGKILL);
        EXPECT_TRUE(shell.waitForFinished(10000));
        // Ended with its parent: gone, or a zombie for a reaper that waits for none.
        EXPECT_TRUE(EndsSoon(helper)) << ProcessState(helper);
        if (!EndsSoon(helper, 0))
            kill(pid_t(helper), SIGKILL);
    }
}

TEST_F(AddFunctionsTest, ARunawayFunctionIsStoppedByTheProgressWindowsButton)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestRunaway")));
    TPictureMessage message;
    QImage original(4, 3, QImage::Format_RGB32);
    original.fill(0xFF808080u);
    QImage picture = original;
    double r = 3;
    // Clicks on another window are not taken while the function runs.
    QPushButton other;
    other.show();
    QSignalSpy otherClicks(&other, &QPushButton::clicked);
    bool shown = false, otherClicked = false;
    QList<qint64> helpers;
    After(300, [&] {
        helpers = HelperChildren(5000);
        shown = message.isVisible() && message.BtnStop->isVisible() && message.BtnStop->text() == QStringLiteral("Прервать") &&
                message.size() == QSize(291, 110);
        QTest::mouseClick(&other, Qt::LeftButton);
        otherClicked = !otherClicks.isEmpty();
        QTest::mouseClick(message.BtnStop, Qt::LeftButton);
    });
    try {
        CallAddFunction(0, picture, r, &message);
        ADD_FAILURE() << "the call was not stopped";
    } catch (const AddFunctionStopped& e) {
        EXPECT_EQ(std::string(e.what()), "Функция пользователя \"Forever\" прервана");
        EXPECT_FALSE(e.Quietly);
    }
    EXPECT_TRUE(shown);
    EXPECT_FALSE(otherClicked);
    EXPECT_EQ(helpers.size(), 1); // the helper ran, and is gone now
    EXPECT_TRUE(HelperChildren().isEmpty());
    EXPECT_FALSE(AddFunctionCallRunning());
    EXPECT_EQ(picture, original);
    EXPECT_EQ(r, 3.0);
    // Afterwards the window is the progress window of the picture operations again.
    EXPECT_FALSE(message.isVisible());
    EXPECT_FALSE(message.BtnStop->isVisibleTo(&message));
    EXPECT_EQ(message.size(), QSize(291, 80));
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(otherClicks.size(), 1);

    // Closing the progress window stops the call as well.
    After(300, [&] { message.close(); });
    EXPECT_THROW(CallAddFunction(0, picture, r, &message), AddFunctionStopped);
    EXPECT_TRUE(HelperChildren().isEmpty());
    EXPECT_EQ(picture, original);
}

TEST_F(AddFunctionsTest, TheHelperRunsInAGroupOfItsOwnBelowTheProgram)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestRunaway")));
    TPictureMessage message;
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(0xFF808080u);
    double r = 0;
    QList<QByteArray> fields, own = StatFields(QCoreApplication::applicationPid());
    qint64 helper = 0;
    QByteArray oomWeight;
    After(300, [&] {
        const QList<qint64> helpers = HelperChildren(5000);
        if (helpers.size() == 1) {
            helper = helpers[0];
            fields = StatFields(helper);
            QFile adj(QStringLiteral("/proc/") + QString::number(helper) + QStringLiteral("/oom_score_adj"));
            if (adj.open(QIODevice::ReadOnly))
                oomWeight = adj.readAll().trimmed();
        }
        QTest::mouseClick(message.BtnStop, Qt::LeftButton);
    });
    EXPECT_THROW(CallAddFunction(0, picture, r, &message), AddFunctionStopped);
    ASSERT_GT(helper, 0);
    // Fields from 3 on: 5 the group, 6 the session, 19 the nice value, 41 the policy.
    ASSERT_GT(fields.size(), 38);
    EXPECT_EQ(fields[2].toLongLong(), helper);
    EXPECT_EQ(fields[3].toLongLong(), helper);
    EXPECT_NE(fields[2], own[2]);
    EXPECT_EQ(fields[16].toInt(), std::min(own[16].toInt() + 10, 19));
    EXPECT_EQ(fields[38].toInt(), SCHED_BATCH);
    // The out-of-memory killer takes the helper before the program, which holds the picture too.
    EXPECT_EQ(oomWeight, "1000");
}

TEST_F(AddFunctionsTest, AFunctionThatSignalsItsGroupEndsOnlyItsHelper)
{
    // SIGTERM to its process group: the group is the helper's own, not this program's.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestHostile")));
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(0xFF808080u);
    double r = 0;
    EXPECT_EQ(CallError(0, picture, r), "Функция пользователя \"Signal group\" завершилась аварийно: сигнал 15 (SIGTERM)");
    EXPECT_EQ(r, 0.0);
}

TEST_F(AddFunctionsTest, WhatTheLibraryStartsEndsWithTheReadAndTheCall)
{
    // A function that starts a process and returns: the process goes with the call.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestHostile")));
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(0xFF808080u);
    double child = 0;
    ASSERT_EQ(CallError(1, picture, child), "");
    ASSERT_GT(child, 1);
    EXPECT_TRUE(NothingLeftOfTheHelpers({qint64(child)}));

    // A library whose constructor starts one at every loading: at the start-up read
    // and at each call.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pids = dir.filePath(QStringLiteral("pids"));
    qputenv("D2_TEST_PID_FILE", QFile::encodeName(pids));
    const bool loaded = LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestLoadFork"));
    double r = 0;
    const std::string called = loaded ? CallError(0, picture, r) : std::string("not loaded");
    qunsetenv("D2_TEST_PID_FILE");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(called, "");
    EXPECT_EQ(r, 1.0);
    QFile file(pids);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> started = file.readAll().trimmed().split('\n');
    EXPECT_EQ(started.size(), 2);
    for (const QByteArray& pid : started) {
        EXPECT_GT(pid.toLongLong(), 1);
        EXPECT_TRUE(NothingLeftOfTheHelpers({pid.toLongLong()})) << pid.toStdString();
    }
}

TEST_F(AddFunctionsTest, ControlCharactersInNamesShowAsTheirSymbols)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestHostile")));
    EXPECT_EQ(AddFunctionName(3), QStringLiteral("Threads"));
    EXPECT_EQ(AddFunctionName(4), QStringLiteral("x\u240A0"));
    EXPECT_EQ(AddFunctionName(5), QStringLiteral("tab\u2409here"));
    EXPECT_EQ(AddFunctionName(6), QStringLiteral("\u2421del\u240D"));
    EXPECT_EQ(AddFunctionName(7), QStringLiteral("\u2401\u241F"));
    // Windows-1251 has one code without a character, 0x98.
    EXPECT_EQ(PrintableFunctionName(QString(QChar(0x98)) + QStringLiteral("Ё")), QStringLiteral("\uFFFDЁ"));
}

// The command on a running program; the program binds the example library at start.
class UserFunctionCommandTest : public test::ImageFormFixture {
protected:
    void TearDown() override { FreeAddFunctions(); }

    HelperKeepsItsSignals keepSignals;

    QStringList Log() const { return form->MesureStat ? form->MesureStat->Log()->Lines() : QStringList(); }
};

TEST_F(UserFunctionCommandTest, TheProgramListsTheExampleFunctions)
{
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    ASSERT_EQ(AddFunctionsCount, 3);
    ASSERT_NE(image->BtnP, nullptr);
    EXPECT_EQ(image->BtnP->toolTip(), QStringLiteral("Функция пользователя"));
}

TEST_F(UserFunctionCommandTest, LogsTheResultIntoANewTargetAndKeepsIt)
{
    QImage picture = Filled(4, 5, clWhite);
    picture.setPixel(1, 1, ColorToPixel(clBlack));
    picture.setPixel(2, 3, ColorToPixel(clBlack));
    SetPicture(picture);
    form->AddFuncFlag = 1;
    ASSERT_EQ(form->MesureStat, nullptr);
    form->MesureData.Count = 5;
    image->BtnP->click();
    ASSERT_NE(form->MesureStat, nullptr);
    EXPECT_EQ(form->MesureData.Count, 0); // a new series with the new target
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: Число черных пикселей"), QStringLiteral("2")}));

    // The measurement layout, and the focus back on the picture window.
    const QRect frame = form->frameGeometry();
    EXPECT_EQ(image->parentWidget()->geometry(), QRect(0, 0, frame.width() - 400, frame.height() - 100));
    EXPECT_EQ(form->MesureStat->parentWidget()->geometry(),
              QRect(frame.width() - 400, 0, 400 - 12, frame.height() - 100));
    EXPECT_EQ(form->MdiArea->activeSubWindow(), image->parentWidget());

    // The same target receives the next result.
    TStatForm* target = form->MesureStat;
    form->AddFuncFlag = 0;
    image->BtnP->click();
    EXPECT_EQ(form->MesureStat, target);
    const QString mean = QString::fromStdString(FormatGeneral((18.0 * 255.0) / 20.0)); // 229,5
    EXPECT_EQ(mean, QStringLiteral("229,5"));
    EXPECT_EQ(Log().mid(2), (QStringList{QStringLiteral("Функция пользователя: Средняя яркость"), mean}));
}

TEST_F(UserFunctionCommandTest, AChangeOfThePictureShowsAndUndoStillRestoresTheStore)
{
    const QImage original = Pattern(6, 4);
    SetPicture(original);
    QImage inverted = original;
    inverted.invertPixels();
    QImage stored = Filled(6, 4, clBlack);
    SetPicture(stored);
    AppPictures->StorePicture(image->Picture);
    SetPicture(original);
    form->ItemUndo->setEnabled(true);
    form->AddFuncFlag = 2;
    image->BtnP->click();
    EXPECT_EQ(image->Picture, inverted);
    image->BtnP->click(); // twice: on the changed picture, four lines
    EXPECT_EQ(image->Picture, original);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: Негатив (изменяет рисунок)"),
                                  QStringLiteral("24"),
                                  QStringLiteral("Функция пользователя: Негатив (изменяет рисунок)"),
                                  QStringLiteral("24")}));
    EXPECT_TRUE(form->ItemUndo->isEnabled()); // not touched
    form->ItemUndo->trigger();
    EXPECT_EQ(image->Picture, stored);
}

TEST_F(UserFunctionCommandTest, AnIndexThatNamesNoBoundFunctionRunsNothing)
{
    const QImage original = Pattern(3, 3);
    for (int index : {-1, 3, 100, 1000}) {
        SetPicture(original);
        form->AddFuncFlag = index;
        image->BtnP->click();
        EXPECT_EQ(form->MesureStat, nullptr) << index;
        EXPECT_EQ(image->Picture, original) << index;
    }
    // A function the library does not export, in a library bound later.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestGaps")));
    form->AddFuncFlag = 1;
    image->BtnP->click();
    EXPECT_EQ(form->MesureStat, nullptr);
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(UserFunctionCommandTest, CallsTheFunctionOfTheChosenNumberAndLogsItsRecord)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestGaps")));
    SetPicture(Pattern(2, 2));
    form->AddFuncFlag = 2; // function3, record 2
    image->BtnP->click();
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: ") + QString(255, QChar(0x0410)),
                                  QStringLiteral("1E-5")}));

    // A result that is not a number: the error box naming the function, nothing logged.
    form->AddFuncFlag = 4;
    image->BtnP->click();
    EXPECT_EQ(scope.dialogs.errors,
              QStringList{QStringLiteral("Функция пользователя \"f5\" вернула результат, который не является конечным числом: NaN")});
    EXPECT_EQ(Log().size(), 2);
}

TEST_F(UserFunctionCommandTest, AFunctionThatCrashesShowsTheErrorBoxAndTheProgramGoesOn)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestCrash")));
    const QImage original = Pattern(6, 4);
    SetPicture(original);
    form->AddFuncFlag = 0; // "Crash": blackens the top row, then writes through a null pointer
    image->BtnP->click();
    ASSERT_EQ(scope.dialogs.errors.size(), 1);
    EXPECT_EQ(scope.dialogs.errors[0].toStdString(),
              "Функция пользователя \"Crash\" завершилась аварийно: сигнал 11 (SIGSEGV)");
    EXPECT_EQ(image->Picture, original);
    EXPECT_EQ(form->MesureStat, nullptr); // nothing logged

    form->AddFuncFlag = 1; // "Abort"
    image->BtnP->click();
    ASSERT_EQ(scope.dialogs.errors.size(), 2);
    EXPECT_EQ(scope.dialogs.errors[1].toStdString(),
              "Функция пользователя \"Abort\" завершилась аварийно: сигнал 6 (SIGABRT)");
    EXPECT_EQ(image->Picture, original);
    EXPECT_EQ(form->MesureStat, nullptr);

    // A good function of the same library then changes the picture and logs its result.
    form->AddFuncFlag = 4; // "Negative"
    image->BtnP->click();
    EXPECT_EQ(scope.dialogs.errors.size(), 2);
    QImage inverted = original;
    inverted.invertPixels();
    EXPECT_EQ(image->Picture, inverted);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: Negative"), QStringLiteral("24")}));
}

TEST_F(UserFunctionCommandTest, AnInfiniteResultNamesTheFunctionAndLogsNothing)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestCrash")));
    const QImage original = Filled(3, 2, clWhite);
    SetPicture(original);
    form->AddFuncFlag = 6; // "Infinity": blackens the top row, gives +infinity
    image->BtnP->click();
    EXPECT_EQ(scope.dialogs.errors,
              QStringList{QStringLiteral("Функция пользователя \"Infinity\" вернула результат, который не является конечным числом: +Inf")});
    EXPECT_EQ(form->MesureStat, nullptr);
    // The function returned: the picture is left as it made it.
    EXPECT_EQ(Color(0, 0), clBlack);
    EXPECT_EQ(Color(2, 1), clWhite);
}

TEST_F(UserFunctionCommandTest, TheProgressWindowShowsWhileTheFunctionRuns)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestCrash")));
    SetPicture(Pattern(3, 3));
    auto* message = dynamic_cast<TPictureMessage*>(&AppPictures->Progress());
    ASSERT_NE(message, nullptr);
    // Timers run while the helper works (the program paints), and see the window.
    bool seen = false;
    QString text;
    QTimer probe;
    probe.setInterval(50);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (message->isVisible()) {
            seen = true;
            text = message->Label1->text();
        }
    });
    probe.start();
    form->AddFuncFlag = 5; // "Slow": 0.4 s
    image->BtnP->click();
    probe.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(text.toStdString(), "Функция пользователя");
    EXPECT_FALSE(message->isVisible());
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: Slow"), QStringLiteral("6")}));
}

TEST_F(UserFunctionCommandTest, ARunawayFunctionIsStoppedAndTheProgramGoesOn)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestRunaway")));
    const QImage original = Pattern(5, 4);
    SetPicture(original);
    auto* message = dynamic_cast<TPictureMessage*>(&AppPictures->Progress());
    ASSERT_NE(message, nullptr);
    form->AddFuncFlag = 0; // "Forever": blackens the top row, then loops
    int ticks = 0;
    bool running = false;
    QSignalSpy saves(form->ItemSave, &QAction::triggered);
    QTimer ticker; // the program's timers run meanwhile: the tenth tick stops the call
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks != 10)
            return;
        running = AddFunctionCallRunning();
        // The command's own button is not taken during the call, and the shortcut of
        // another command neither, even in the active main window.
        QTest::mouseClick(image->BtnP, Qt::LeftButton);
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
        QTest::mouseClick(message->BtnStop, Qt::LeftButton);
    });
    ticker.start(20);
    QTimer safety; // should the ticks not come
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { StopAddFunctionCall(); });
    safety.start(60000);
    image->BtnP->click();
    ticker.stop();
    EXPECT_TRUE(running);
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(scope.dialogs.messages, QStringList{QStringLiteral("Функция пользователя \"Forever\" прервана")});
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
    EXPECT_TRUE(saves.isEmpty());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier); // taken again
    EXPECT_EQ(saves.size(), 1);
    EXPECT_EQ(image->Picture, original);
    EXPECT_EQ(form->MesureStat, nullptr); // nothing logged
    EXPECT_TRUE(HelperChildren().isEmpty());

    // The program goes on: a good function is called and logged.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestCrash")));
    form->AddFuncFlag = 4; // "Negative"
    image->BtnP->click();
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: Negative"), QStringLiteral("20")}));
}

TEST_F(UserFunctionCommandTest, ClosingTheProgramDuringACallEndsTheHelperAndThenCloses)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestRunaway")));
    const QImage original = Pattern(5, 4);
    SetPicture(original);
    form->AddFuncFlag = 0; // "Forever"
    QSignalSpy closed(form, &TForm1::Closed);
    bool closedDuringCall = true;
    After(300, [&] {
        form->close();
        closedDuringCall = !closed.isEmpty();
    });
    image->BtnP->click();
    EXPECT_FALSE(closedDuringCall); // not while the call is on its way out
    EXPECT_TRUE(HelperChildren().isEmpty());
    EXPECT_TRUE(scope.dialogs.messages.isEmpty()); // no box for a program that closes
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
    EXPECT_EQ(image->Picture, original);
    EXPECT_TRUE(closed.wait(5000) || !closed.isEmpty());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(UserFunctionCommandTest, DuringACallNothingButTheStopReachesTheProgram)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestRunaway")));
    const QImage original = Pattern(5, 4);
    SetPicture(original);
    auto* message = dynamic_cast<TPictureMessage*>(&AppPictures->Progress());
    ASSERT_NE(message, nullptr);
    form->AddFuncFlag = 0; // "Forever"
    QPointer<TImageForm> window(image);
    QSignalSpy saves(form->ItemSave, &QAction::triggered);
    bool disabled = false, stopEnabled = false;
    int helpers = 0;
    After(300, [&] {
        disabled = !form->isEnabled() && !image->isEnabled() && !image->BtnP->isEnabled();
        stopEnabled = message->isEnabled() && message->BtnStop->isEnabled();
        // What an accessibility action does: press the button, trigger menu items
        // (the program's own "Закрыть" and "Сохранить"), close the window directly.
        image->BtnP->click();
        form->ItemClose->trigger();
        form->ItemSave->trigger();
        image->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(100);
        helpers = int(HelperChildren(5000).size());
        if (!window.isNull())
            message->BtnStop->click();
    });
    image->BtnP->click();
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(stopEnabled);
    EXPECT_EQ(helpers, 1); // no second call inside the first
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(scope.dialogs.messages, QStringList{QStringLiteral("Функция пользователя \"Forever\" прервана")});
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
    EXPECT_EQ(saves.size(), 1); // triggered, but the command was held
    EXPECT_TRUE(scope.dialogs.saveStarts.isEmpty());
    EXPECT_EQ(image->Picture, original);
    EXPECT_TRUE(HelperChildren().isEmpty());
    // Afterwards every window takes its input again, and the commands run.
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(image->BtnP->isEnabled());
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestCrash")));
    form->AddFuncFlag = 4; // "Negative"
    image->BtnP->click();
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: Negative"), QStringLiteral("20")}));
    form->ItemClose->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST_F(UserFunctionCommandTest, APictureWindowThatGoesDuringACallIsLeftAlone)
{
    // However the window goes (its parent deleting it), the command touches nothing of it.
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestRunaway")));
    SetPicture(Pattern(5, 4));
    auto* message = dynamic_cast<TPictureMessage*>(&AppPictures->Progress());
    ASSERT_NE(message, nullptr);
    form->AddFuncFlag = 0; // "Forever"
    QPointer<TImageForm> window(image);
    After(300, [&] {
        delete image->parentWidget();
        message->BtnStop->click();
    });
    window->BtnP->click();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(form->MesureStat, nullptr);
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
    EXPECT_TRUE(HelperChildren().isEmpty());
    image = nullptr;
}

TEST_F(UserFunctionCommandTest, AControlCharacterInANameStaysInItsLogLine)
{
    ASSERT_TRUE(LoadAddFunctionsFrom(LibraryPath("D2AddFunctionsTestHostile")));
    SetPicture(Pattern(2, 2));
    form->AddFuncFlag = 4; // "x\n0"
    image->BtnP->click();
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Функция пользователя: x\u240A0"), QStringLiteral("5")}));
}

} // namespace
} // namespace druvik

// The plug-in library binding and the picture window's user-function command, on the
// example library built beside the tests and on deliberately faulty ones.
#include "ImageFormFixture.h"

#include "addfunction-host/SharedPicture.h"
#include "app/AddFunctions.h"
#include "core/NumberText.h"
#include "image/PictureMessage.h"
#include "statistics/ResultsLog.h"
#include "statistics/StatForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace druvik {
namespace {

QString LibraryPath(const char* name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lib") + QLatin1String(name) + QStringLiteral(".so");
}

const QStringList ExampleNames{QStringLiteral("Средняя яркость"), QStringLiteral("Число черных пикселей"),
                               QStringLiteral("Негатив (изменяет рисунок)")};

class AddFunctionsTest : public ::testing::Test {
protected:
    void TearDown() override { FreeAddFunctions(); }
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
        EXPECT_EQ(AddFunctionsLib, nullptr);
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
    struct Case {
        const char* what;
        QString path;
        QString reason; // the second line: the loader's words
    } cases[] = {
        {"missing file", LibraryPath("D2AddFunctionsMissing"),
         LibraryPath("D2AddFunctionsMissing") + QStringLiteral(": cannot open shared object file: No such file or directory")},
        {"not a shared object", QString::fromUtf8(DRUVIK_TEST_DATA) + QStringLiteral("/../app/AddFunctionsTest.cpp"),
         QStringLiteral("invalid ELF header")},
        {"a symbol missing", LibraryPath("D2AddFunctionsTestNoNames"),
         QStringLiteral("undefined symbol: Get_Names_D2AddFunctions")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::DialogsScope scope;
        LoadAddFunctions(c.path);
        EXPECT_EQ(AddFunctionsCount, 0);
        ASSERT_EQ(scope.dialogs.messages.size(), 1);
        const QStringList lines = scope.dialogs.messages[0].split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << scope.dialogs.messages[0].toStdString();
        EXPECT_EQ(lines[0].toStdString(), "Не удается найти libD2AddFunctions.so");
        EXPECT_TRUE(lines[1].contains(c.reason)) << lines[1].toStdString();
    }
    test::DialogsScope scope;
    LoadAddFunctions(LibraryPath("D2AddFunctionsExample"));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_EQ(AddFunctionsCount, 3);
}

// The message of a call that gives no result, or "" when it gives one.
std::string CallError(int Index, QImage& Picture, double& Result)
{
    try {
        EXPECT_TRUE(CallAddFunction(Index, Picture, Result));
    } catch (const TAddFunctionError& e) {
        return e.what();
    }
    return {};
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
    const QString exits5 = script("exits5", "#!/bin/sh\nexit 5\n");
    const QString exits0 = script("exits0", "#!/bin/sh\nexit 0\n");
    const QString usage = script("usage", "#!/bin/sh\nexit 64\n");
    const struct Case {
        QString host;
        std::string error;
    } cases[] = {
        {missing, "Не найдена программа " + missing.toStdString() + ", которая выполняет функции пользователя"},
        {dir.path(), "Не найдена программа " + dir.path().toStdString() + ", которая выполняет функции пользователя"},
        {badInterpreter, "Не удается запустить " + badInterpreter.toStdString() + ": "},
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

HostRun RunHost(const QStringList& before, int width, int height, uint64_t regionSize, const QString& sizeArgument)
{
    HostRun run;
    const int fd = memfd_create("host-test", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, off_t(regionSize)), 0);
    void* base = mmap(nullptr, regionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    EXPECT_NE(base, MAP_FAILED);
    auto& header = *static_cast<TSharedPictureHeader*>(base);
    header.Magic = kSharedPictureMagic;
    header.Version = kSharedPictureVersion;
    header.Size = regionSize;
    header.Width = width;
    header.Height = height;
    header.Status = 99;
    QProcess process;
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/druvik2-addfunction"));
    process.setArguments(QStringList(before) << QString::number(fd) << sizeArgument);
    process.setChildProcessModifier([fd] { fcntl(fd, F_SETFD, 0); });
    process.start();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    run.exitCode = process.exitCode();
    run.status = header.Status;
    run.message = std::string(header.Message, strnlen(header.Message, sizeof header.Message));
    munmap(base, regionSize);
    close(fd);
    return run;
}

TEST(AddFunctionHost, ChecksItsArgumentsAndTheSharedPictureBeforeCallingAnything)
{
    const QString crash = LibraryPath("D2AddFunctionsTestCrash");
    const uint64_t size = SharedPictureSize(4, 3);
    const QString sizeText = QString::number(size);
    const struct Case {
        const char* what;
        QStringList before;
        int width, height;
        uint64_t regionSize;
        QString sizeArgument;
        int exitCode;
        uint32_t status;
        std::string message;
    } cases[] = {
        {"a good call", {crash, "5"}, 4, 3, size, sizeText, 0, spsDone, ""},
        {"a library by a bare name", {"libD2AddFunctionsTestCrash.so", "5"}, 4, 3, size, sizeText, ahxUsage, 99, ""},
        {"number 0", {crash, "0"}, 4, 3, size, sizeText, ahxUsage, 99, ""},
        {"number 101", {crash, "101"}, 4, 3, size, sizeText, ahxUsage, 99, ""},
        {"a leading zero", {crash, "05"}, 4, 3, size, sizeText, ahxUsage, 99, ""},
        {"a region smaller than said", {crash, "5"}, 4, 3, size - 4, sizeText, ahxMemory, 99, ""},
        {"a header claiming more rows", {crash, "5"}, 4, 4, size, sizeText, ahxMemory, 99, ""},
        {"a header claiming a negative width", {crash, "5"}, -4, -3, size, sizeText, ahxMemory, 99, ""},
        {"a function not exported", {crash, "8"}, 4, 3, size, sizeText, ahxFunction, spsFailed,
         "the library does not export function8"},
        {"a library that does not load", {QString::fromUtf8(DRUVIK_TEST_DATA), "1"}, 4, 3, size, sizeText, ahxLibrary,
         spsFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun run = RunHost(c.before, c.width, c.height, c.regionSize, c.sizeArgument);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.status, c.status);
        if (!c.message.empty()) {
            EXPECT_EQ(run.message, c.message);
        }
    }
}

// The command on a running program; the program binds the example library at start.
class UserFunctionCommandTest : public test::ImageFormFixture {
protected:
    void TearDown() override { FreeAddFunctions(); }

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
    AppPictures->StorePicture(stored);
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

} // namespace
} // namespace druvik

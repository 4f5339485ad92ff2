#include "AddFunctions.h"

#include "ImageForm.h"
#include "MainForm.h"

#include "addfunction-host/SharedPicture.h"
#include "core/NumberText.h"
#include "image/Pictures.h"
#include "image/Progress.h"
#include "platform/Dialogs.h"
#include "statistics/StatForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QtDebug>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

namespace druvik {

int AddFunctionsCount = 0;
const TAddFunctionName* AddFunctionsNames = nullptr;
void* AddFunctionsLib = nullptr;
QString AddFunctionsLibPath;
std::array<TAddFunction, D2_ADDFUNCTIONS_MAX> AddFunctions{};

namespace {

// A symbol of the library, or nullptr with the loader's reason in Error.
void* Symbol(const char* name, QString* Error = nullptr)
{
    dlerror();
    void* address = dlsym(AddFunctionsLib, name);
    if (address == nullptr && Error != nullptr) {
        const char* why = dlerror();
        *Error = why ? QString::fromLocal8Bit(why) : QStringLiteral("undefined symbol: ") + QLatin1String(name);
    }
    return address;
}

const char kHostName[] = "druvik2-addfunction";
QString HostOverride;

} // namespace

QString AddFunctionsLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(D2_ADDFUNCTIONS_LIBRARY);
}

void SetAddFunctionHost(const QString& Path)
{
    HostOverride = Path;
}

QString AddFunctionHostPath()
{
    if (!HostOverride.isEmpty())
        return HostOverride;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kHostName);
}

bool LoadAddFunctionsFrom(const QString& Path, QString* Error)
{
    QString error;
    auto fail = [&](const QString& why) {
        qWarning("%s", qPrintable(why));
        if (Error != nullptr)
            *Error = why;
        FreeAddFunctions();
        return false;
    };
    FreeAddFunctions();
    // Only an absolute path: a bare name would make dlopen search the library path.
    if (Path.isEmpty() || !QDir::isAbsolutePath(Path))
        return fail(QStringLiteral("not an absolute path: ") + Path);
    AddFunctionsLib = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (AddFunctionsLib == nullptr) {
        const char* why = dlerror();
        return fail(why ? QString::fromLocal8Bit(why) : Path + QStringLiteral(": cannot be loaded"));
    }
    auto getN = reinterpret_cast<TGetNAddFunctions>(Symbol("Get_N_D2AddFunctions", &error));
    if (getN == nullptr)
        return fail(error);
    auto getNames = reinterpret_cast<TGetNamesAddFunctions>(Symbol("Get_Names_D2AddFunctions", &error));
    if (getNames == nullptr)
        return fail(error);
    const int32_t n = getN();
    const TAddFunctionName* names = getNames();
    // Only as many functions as the table holds; none when the names are missing.
    const int count = n <= 0 ? 0 : std::min<int32_t>(n, D2_ADDFUNCTIONS_MAX);
    if (count > 0 && names == nullptr)
        return fail(Path + QStringLiteral(": Get_Names_D2AddFunctions gives no name records"));
    AddFunctionsCount = count;
    AddFunctionsNames = count > 0 ? names : nullptr;
    AddFunctionsLibPath = Path;
    for (int k = 1; k <= AddFunctionsCount; ++k)
        AddFunctions[k - 1] = reinterpret_cast<TAddFunction>(Symbol(("function" + std::to_string(k)).c_str()));
    return true;
}

void LoadAddFunctions(const QString& Path)
{
    QString error;
    if (!LoadAddFunctionsFrom(Path, &error))
        AppDialogs().ShowMessage(QStringLiteral("Не удается найти ") + QLatin1String(D2_ADDFUNCTIONS_LIBRARY) +
                                 QLatin1Char('\n') + error);
}

void FreeAddFunctions()
{
    AddFunctionsCount = 0;
    AddFunctionsNames = nullptr;
    AddFunctionsLibPath.clear();
    AddFunctions.fill(nullptr);
    if (AddFunctionsLib != nullptr)
        dlclose(AddFunctionsLib);
    AddFunctionsLib = nullptr;
}

QString DecodeAddFunctionName(const TAddFunctionName& Record)
{
    const QByteArrayView bytes(Record.Text, Record.Length);
    QStringDecoder decoder("windows-1251");
    // Qt without the ICU code pages: the bytes as Latin-1, so at least nothing is lost.
    return decoder.isValid() ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
}

QString AddFunctionName(int Index)
{
    if (Index < 0 || Index >= AddFunctionsCount || AddFunctionsNames == nullptr)
        return {};
    return DecodeAddFunctionName(AddFunctionsNames[Index]);
}

bool AddFunctionBound(int Index)
{
    return Index >= 0 && Index < AddFunctionsCount && AddFunctions[Index] != nullptr;
}

namespace {

// How the user sees function Index in a message: its name in quotes, or its export
// name when the record is empty.
QString QuotedFunction(int Index)
{
    QString name = AddFunctionName(Index);
    if (name.isEmpty())
        name = QStringLiteral("function") + QString::number(Index + 1);
    return QStringLiteral("Функция пользователя \"") + name + QLatin1Char('"');
}

[[noreturn]] void Fail(const QString& text)
{
    throw TAddFunctionError(text.toStdString());
}

// The memfd holding the shared picture, mapped; released on every way out.
class TSharedRegion {
public:
    TSharedRegion(uint64_t size, const QString& function)
    {
        FSize = size_t(size);
        FFd = memfd_create("druvik2-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (FFd < 0 || ftruncate(FFd, off_t(size)) != 0)
            Failed(function);
        // Sealed against shrinking: whatever the helper does to the descriptor, every
        // page of the mapping below stays backed, so reading it cannot fault.
        if (fcntl(FFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
            Failed(function);
        void* base = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
        if (base == MAP_FAILED)
            Failed(function);
        FBase = static_cast<char*>(base);
    }
    ~TSharedRegion() { Release(); }
    TSharedRegion(const TSharedRegion&) = delete;
    TSharedRegion& operator=(const TSharedRegion&) = delete;

    int Fd() const { return FFd; }
    TSharedPictureHeader& Header() { return *reinterpret_cast<TSharedPictureHeader*>(FBase); }
    uint32_t* Pixels() { return reinterpret_cast<uint32_t*>(FBase + sizeof(TSharedPictureHeader)); }

private:
    void Release()
    {
        if (FBase != nullptr)
            munmap(FBase, FSize);
        if (FFd >= 0)
            close(FFd);
        FBase = nullptr;
        FFd = -1;
    }
    // A constructor that throws runs no destructor: the region is released here.
    [[noreturn]] void Failed(const QString& function)
    {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        Release();
        Fail(function + QStringLiteral(" не выполнена: не удается передать ей рисунок (") + why + QLatin1Char(')'));
    }

    int FFd = -1;
    char* FBase = nullptr;
    size_t FSize = 0;
};

// The progress window for the length of a call, and no user input meanwhile.
class TCallProgress {
public:
    TCallProgress(TProgress* progress, const QString& text) : FProgress(progress)
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            FCursor = true;
        }
        if (FProgress != nullptr) {
            FProgress->SetText(text);
            FProgress->SetPosition(0);
            FProgress->Show();
            FProgress->ProcessMessages();
        }
    }
    ~TCallProgress()
    {
        try {
            if (FProgress != nullptr)
                FProgress->Hide();
        } catch (...) {
        }
        if (FCursor)
            QApplication::restoreOverrideCursor();
    }
    TCallProgress(const TCallProgress&) = delete;
    TCallProgress& operator=(const TCallProgress&) = delete;

    // Paints what waits to be painted; clicks and keys wait until the call is over.
    void Idle()
    {
        if (FProgress != nullptr)
            FProgress->ProcessMessages();
        else
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    TProgress* FProgress;
    bool FCursor = false;
};

// The text for a helper that died of Signal.
QString SignalText(int Signal)
{
    QString text = QStringLiteral("сигнал ") + QString::number(Signal);
    if (const char* abbrev = sigabbrev_np(Signal))
        text += QStringLiteral(" (SIG") + QLatin1String(abbrev) + QLatin1Char(')');
    return text;
}

} // namespace

bool CallAddFunction(int Index, QImage& Picture, double& Result, TProgress* Progress)
{
    if (!AddFunctionBound(Index))
        return false;
    const QString function = QuotedFunction(Index);

    // The helper first: without it nothing is called.
    const QString host = AddFunctionHostPath();
    const QFileInfo hostInfo(host);
    if (!hostInfo.isFile() || !hostInfo.isExecutable())
        Fail(QStringLiteral("Не найдена программа ") + host + QStringLiteral(", которая выполняет функции пользователя"));

    if (!Picture.isNull() && Picture.format() != QImage::Format_RGB32)
        Picture.convertTo(QImage::Format_RGB32);
    const int width = Picture.isNull() ? 0 : Picture.width();
    const int height = Picture.isNull() ? 0 : Picture.height();
    const uint64_t size = SharedPictureSize(width, height);
    if (size == 0)
        Fail(function + QStringLiteral(" не выполнена: рисунок слишком велик"));

    TSharedRegion region(size, function);
    TSharedPictureHeader& header = region.Header();
    header.Magic = kSharedPictureMagic;
    header.Version = kSharedPictureVersion;
    header.Size = size;
    header.Width = width;
    header.Height = height;
    header.Status = spsNotRun;
    header.Result = 0;
    for (int y = 0; y < height; ++y)
        std::memcpy(region.Pixels() + size_t(y) * size_t(width), Picture.constScanLine(y), size_t(width) * 4);

    // The progress window's width holds this text; the function's name is in the error
    // box when there is one.
    TCallProgress progress(Progress, QStringLiteral("Функция пользователя"));
    QProcess process;
    process.setProgram(host);
    process.setArguments({AddFunctionsLibPath, QString::number(Index + 1), QString::number(region.Fd()),
                          QString::number(size)});
    // What the function prints goes where the program's own output goes.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    const int fd = region.Fd();
    process.setChildProcessModifier([fd] { fcntl(fd, F_SETFD, 0); }); // the helper inherits the region
    process.start();
    if (!process.waitForStarted(-1))
        Fail(QStringLiteral("Не удается запустить ") + host + QStringLiteral(": ") + process.errorString());
    // Waited on to the end: a function that never returns holds the command until its
    // helper is ended from outside, which is then reported like any other abnormal end.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(40))
        progress.Idle();

    if (process.exitStatus() == QProcess::CrashExit)
        Fail(function + QStringLiteral(" завершилась аварийно: ") + SignalText(process.exitCode()));
    // Only the status and the result are read from the header: the pixels are the
    // size written above, whatever the helper left in the other fields.
    const uint32_t status = header.Status;
    if (status == spsFailed) {
        QByteArray message(header.Message, qsizetype(sizeof header.Message));
        message.truncate(message.indexOf('\0') < 0 ? message.size() - 1 : message.indexOf('\0'));
        Fail(function + QStringLiteral(" не выполнена: ") + QString::fromUtf8(message));
    }
    if (process.exitCode() >= ahxUsage && process.exitCode() <= ahxFunction)
        Fail(function + QStringLiteral(" не выполнена: ошибка программы ") + host + QStringLiteral(" (код ") +
             QString::number(process.exitCode()) + QLatin1Char(')'));
    if (process.exitCode() != 0)
        Fail(function + QStringLiteral(" завершилась аварийно: код выхода ") + QString::number(process.exitCode()));
    if (status != spsDone)
        Fail(function + QStringLiteral(" завершилась, не вернув результат"));

    Result = header.Result;
    // The rows the function changed go back into the picture (which detaches from the
    // store's copy); the top byte stays 0xFF as the picture's format requires.
    for (int y = 0; y < height; ++y) {
        const uint32_t* shared = region.Pixels() + size_t(y) * size_t(width);
        if (std::memcmp(shared, Picture.constScanLine(y), size_t(width) * 4) == 0)
            continue;
        auto* row = reinterpret_cast<uint32_t*>(Picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = shared[x] | 0xFF000000u;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The picture window's user-function command

void TImageForm::BtnPClick()
{
    // An index that names no bound function runs nothing.
    const int index = Main->AddFuncFlag;
    double R = 0;
    // The call works on a copy (shared until the function's pixels are written back),
    // which becomes the picture only when the call gave a result and the window is still
    // there.
    QPointer<TImageForm> self(this);
    QImage work = Picture;
    if (!CallAddFunction(index, work, R, AppPictures != nullptr ? &AppPictures->Progress() : nullptr))
        return;
    if (self.isNull())
        return;
    Picture = work;
    // The function may have changed the picture; its change is not stored for Undo.
    PictureChanged();
    if (!std::isfinite(R))
        throw TAddFunctionError((QuotedFunction(index) + QStringLiteral(" вернула результат, который не является конечным числом: ") +
                                 QString::fromLatin1(std::isnan(R) ? "NaN" : R > 0 ? "+Inf" : "-Inf"))
                                    .toStdString());

    // The measurement layout: this window at the left, the target window beside it.
    TStatForm* target = MeasureLayout(false);

    target->AppendLine(QStringLiteral("Функция пользователя: ") + AddFunctionName(Main->AddFuncFlag));
    target->AppendLine(QString::fromStdString(FormatGeneral(R)));

    FocusWindow();
}

} // namespace druvik

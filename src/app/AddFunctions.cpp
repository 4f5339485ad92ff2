#include "AddFunctions.h"

#include "ImageForm.h"
#include "MainForm.h"

#include "addfunction-host/HostGroup.h"
#include "addfunction-host/SharedPicture.h"
#include "core/NumberText.h"
#include "files/SystemError.h"
#include "image/PictureMessage.h"
#include "image/Pictures.h"
#include "image/Progress.h"
#include "platform/Dialogs.h"
#include "statistics/StatForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStringDecoder>
#include <QtDebug>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>

namespace druvik {

int AddFunctionsCount = 0;
const TAddFunctionName* AddFunctionsNames = nullptr;
QString AddFunctionsLibPath;
std::array<bool, D2_ADDFUNCTIONS_MAX> AddFunctions{};

namespace {

const char kHostName[] = "druvik2-addfunction";
QString HostOverride;
// The name records as the library gave them at start.
std::array<TAddFunctionName, D2_ADDFUNCTIONS_MAX> NamesCopy;

[[noreturn]] void Fail(const QString& text)
{
    throw TAddFunctionError(text.toStdString());
}

// The memfd holding a region shared with the helper, mapped; released on every way out.
class TSharedRegion {
public:
    // FailText starts the error raised when the region cannot be made; the system's
    // reason follows it in brackets.
    TSharedRegion(uint64_t size, const QString& FailText)
    {
        FSize = size_t(size);
        FFd = memfd_create("druvik2-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (FFd < 0 || ftruncate(FFd, off_t(size)) != 0)
            Failed(FailText);
        // Sealed against shrinking: whatever the helper does to the descriptor, every
        // page of the mapping below stays backed, so reading it cannot fault.
        if (fcntl(FFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
            Failed(FailText);
        void* base = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
        if (base == MAP_FAILED)
            Failed(FailText);
        FBase = static_cast<char*>(base);
    }
    ~TSharedRegion() { Release(); }
    TSharedRegion(const TSharedRegion&) = delete;
    TSharedRegion& operator=(const TSharedRegion&) = delete;

    int Fd() const { return FFd; }
    uint64_t Size() const { return FSize; }
    template <typename Header>
    Header& As()
    {
        return *reinterpret_cast<Header*>(FBase);
    }
    uint32_t* Pixels() { return reinterpret_cast<uint32_t*>(FBase + sizeof(TSharedPictureHeader)); }
    // Gives the memory of the region's first Upto bytes back to the system, in steps of a
    // few megabytes (whole pages only); those bytes read as 0 afterwards.
    void Release(uint64_t Upto)
    {
        static const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
        constexpr uint64_t step = 8u << 20;
        const uint64_t end = std::min<uint64_t>(Upto, FSize) / page * page;
        if (end < FReleased + step && end < FSize / page * page)
            return;
        if (end > FReleased &&
            fallocate(FFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(FReleased), off_t(end - FReleased)) == 0)
            FReleased = end;
    }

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
    [[noreturn]] void Failed(const QString& FailText)
    {
        const QString why = SystemErrorText(errno);
        Release();
        Fail(FailText + QStringLiteral(" (") + why + QLatin1Char(')'));
    }

    int FFd = -1;
    char* FBase = nullptr;
    size_t FSize = 0;
    uint64_t FReleased = 0;
};

// The helper program, or the error that it is not there.
QString CheckedHost()
{
    const QString host = AddFunctionHostPath();
    const QFileInfo hostInfo(host);
    if (!hostInfo.isFile() || !hostInfo.isExecutable())
        Fail(QStringLiteral("Не найдена программа ") + host + QStringLiteral(", которая выполняет функции пользователя"));
    return host;
}

// The helper's process group, ended with all that is left of it on every way out.
class THostGroup {
public:
    THostGroup() = default;
    ~THostGroup() { End(); }
    THostGroup(const THostGroup&) = delete;
    THostGroup& operator=(const THostGroup&) = delete;

    void Started(qint64 pid) { FPid = pid; }
    qint64 Pid() const { return FPid; }
    void End() { EndHostGroup(FPid); }

private:
    qint64 FPid = 0;
};

// Starts the helper on the library at Library for Job (a function's number, or "names")
// with Region, in a process group of its own that Group ends; it learns this program's
// process id, so that it never outlives it.
void StartHost(QProcess& process, THostGroup& Group, const QString& host, const QString& Library, const QString& Job,
               const TSharedRegion& Region)
{
    process.setProgram(host);
    process.setArguments({Library, Job, QString::number(Region.Fd()), QString::number(Region.Size()),
                          QString::number(QCoreApplication::applicationPid())});
    // What the library prints goes where the program's own output goes.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    PrepareHostProcess(process, {Region.Fd()}); // the helper inherits the region
    process.start();
    if (!process.waitForStarted(-1))
        Fail(QStringLiteral("Не удается запустить ") + host + QStringLiteral(": ") + process.errorString());
    Group.Started(process.processId());
}

// The text for a helper that died of Signal.
QString SignalText(int Signal)
{
    QString text = QStringLiteral("сигнал ") + QString::number(Signal);
    if (const char* abbrev = sigabbrev_np(Signal))
        text += QStringLiteral(" (SIG") + QLatin1String(abbrev) + QLatin1Char(')');
    return text;
}

// How a helper's run is told when it gave no answer.
struct TEndTexts {
    QString Crashed;  // the library's code ended it: the signal or the exit code follows
    QString Failed;   // the helper could not do its job: its message follows
    QString NoAnswer; // it ended well without an answer
};

// Why the helper that ended gave no answer, or an empty text when it gave one. Status
// and Message are what it left in its region.
template <size_t N>
QString EndFailure(const QProcess& process, uint32_t Status, const char (&Message)[N], const TEndTexts& Texts)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return Texts.Crashed + SignalText(process.exitCode());
    if (Status == spsFailed)
        return Texts.Failed + QString::fromUtf8(Message, qsizetype(strnlen(Message, N)));
    // The helper's own failures, only while it had not reached the library: after that
    // an exit code is the library's, whatever its number.
    if (Status == spsNotRun && process.exitCode() >= ahxUsage && process.exitCode() <= ahxFunction)
        return Texts.Failed + QStringLiteral("ошибка программы ") + process.program() + QStringLiteral(" (код ") +
               QString::number(process.exitCode()) + QLatin1Char(')');
    if (process.exitCode() != 0)
        return Texts.Crashed + QStringLiteral("код выхода ") + QString::number(process.exitCode());
    if (Status != spsDone)
        return Texts.NoAnswer;
    return {};
}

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

bool LoadAddFunctionsFrom(const QString& Path, QString* Error, int TimeoutMs)
{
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
        return fail(QStringLiteral("Путь к библиотеке не абсолютный: ") + Path);
    try {
        // The library is loaded in the helper only: its constructors and its two
        // functions may crash, exit or never return.
        const QString host = CheckedHost();
        TSharedRegion region(sizeof(TSharedNames), QStringLiteral("Не удается передать программе ") + host +
                                                       QStringLiteral(" память для списка функций"));
        auto& names = region.As<TSharedNames>();
        names.Magic = kSharedNamesMagic;
        names.Version = kSharedPictureVersion;
        names.Size = sizeof(TSharedNames);
        names.Status = spsNotRun;
        QProcess process;
        THostGroup group;
        StartHost(process, group, host, Path, QStringLiteral("names"), region);
        const bool finished = process.waitForFinished(TimeoutMs) || process.state() == QProcess::NotRunning;
        // Nothing the library started at its loading stays.
        group.End();
        if (!finished) {
            process.waitForFinished(-1);
            Fail(QStringLiteral("Библиотека не ответила за ") + QString::fromStdString(FormatGeneral(TimeoutMs / 1000.0L)) +
                 QStringLiteral(" с"));
        }
        QString failure = EndFailure(process, names.Status, names.Message,
                                     {QStringLiteral("Чтение списка функций завершилось аварийно: "), QString(),
                                      QStringLiteral("Чтение списка функций завершилось, не вернув его")});
        if (!failure.isEmpty()) {
            failure[0] = failure[0].toUpper();
            Fail(failure);
        }
        // Only as many functions as the table holds, whatever the region says.
        const int32_t n = names.Count;
        const int count = n <= 0 ? 0 : std::min<int32_t>(n, D2_ADDFUNCTIONS_MAX);
        std::copy_n(names.Names, count, NamesCopy.begin());
        for (int k = 0; k < count; ++k)
            AddFunctions[k] = names.Exported[k] != 0;
        AddFunctionsCount = count;
        AddFunctionsNames = count > 0 ? NamesCopy.data() : nullptr;
        AddFunctionsLibPath = Path;
        return true;
    } catch (const TAddFunctionError& e) {
        return fail(QString::fromStdString(e.what()));
    }
}

void LoadAddFunctions(const QString& Path, int TimeoutMs)
{
    QString error;
    if (!LoadAddFunctionsFrom(Path, &error, TimeoutMs)) {
        // A file that is not there is not found; one that is there cannot be loaded.
        const QString what = QFileInfo::exists(Path) ? QStringLiteral("Не удается загрузить ") : QStringLiteral("Не удается найти ");
        AppDialogs().ShowMessage(what + QLatin1String(D2_ADDFUNCTIONS_LIBRARY) + QLatin1Char('\n') + error);
    }
}

void FreeAddFunctions()
{
    AddFunctionsCount = 0;
    AddFunctionsNames = nullptr;
    AddFunctionsLibPath.clear();
    AddFunctions.fill(false);
}

QString DecodeAddFunctionName(const TAddFunctionName& Record)
{
    const QByteArrayView bytes(Record.Text, Record.Length);
    QStringDecoder decoder("windows-1251");
    // Qt without the ICU code pages: the bytes as Latin-1, so at least nothing is lost.
    return decoder.isValid() ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
}

QString PrintableFunctionName(QString Name)
{
    for (QChar& c : Name) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u)); // the symbol for the control character
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (u >= 0x80 && u < 0xA0)
            c = QChar(char16_t(0xFFFD));
    }
    return Name;
}

QString AddFunctionName(int Index)
{
    if (Index < 0 || Index >= AddFunctionsCount || AddFunctionsNames == nullptr)
        return {};
    return PrintableFunctionName(DecodeAddFunctionName(AddFunctionsNames[Index]));
}

bool AddFunctionBound(int Index)
{
    return Index >= 0 && Index < AddFunctionsCount && AddFunctions[Index];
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

// The call in progress: its helper's group, and whether it was stopped.
struct TRunningCall {
    THostGroup* Group = nullptr;
    bool Stopped = false;
    bool Quietly = false;
};
TRunningCall* RunningCall = nullptr;

// Closing the progress window (Alt+F4 under a window manager) stops the call.
class TCloseStops : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        StopAddFunctionCall();
        return true;
    }
};

// For the length of a call the program takes nothing but the progress window's button:
// a command started in the middle of the call would work on a picture that the call is
// about to replace, or close the window it belongs to. Every other window is disabled,
// which Qt honours for the mouse, the keys, shortcuts and the accessibility presses of
// buttons alike; the commands are held as well, since an accessibility action on a menu
// item triggers its QAction whatever window it is in. Closing the main window still
// ends the call (TForm1::closeEvent).
class TCallProgress {
public:
    TCallProgress(TProgress* progress, const QString& text) : FProgress(progress)
    {
        FMessage = dynamic_cast<TPictureMessage*>(progress);
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            FWindows = true;
            QApplication::setOverrideCursor(FMessage != nullptr ? Qt::BusyCursor : Qt::WaitCursor);
            const QWidget* own = dynamic_cast<QWidget*>(progress);
            // The windows without a parent: the others (dialogs, menus) follow theirs.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window != own && window->parentWidget() == nullptr && window->isEnabled()) {
                    FDisabled.append(window);
                    window->setEnabled(false);
                }
        }
        if (FMessage != nullptr) {
            FMessage->SetStoppable(true);
            FStop = QObject::connect(FMessage->BtnStop, &QPushButton::clicked, [] { StopAddFunctionCall(); });
            FMessage->installEventFilter(&FCloseStops);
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
            if (FMessage != nullptr) {
                FMessage->removeEventFilter(&FCloseStops);
                QObject::disconnect(FStop);
                FMessage->SetStoppable(false);
            }
            for (const QPointer<QWidget>& window : std::as_const(FDisabled))
                if (!window.isNull())
                    window->setEnabled(true);
        } catch (...) {
        }
        if (FWindows)
            QApplication::restoreOverrideCursor();
    }
    TCallProgress(const TCallProgress&) = delete;
    TCallProgress& operator=(const TCallProgress&) = delete;

    // What the program handles while it waits: everything when its windows are disabled,
    // else all but the user's clicks and keys, which wait for the call's end.
    QEventLoop::ProcessEventsFlags Flags() const
    {
        return FWindows ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    }

private:
    TCommandsHeld FHeld;
    TProgress* FProgress;
    TPictureMessage* FMessage = nullptr;
    QMetaObject::Connection FStop;
    TCloseStops FCloseStops;
    QList<QPointer<QWidget>> FDisabled;
    bool FWindows = false;
};

// Marks the call running for its length.
class TRunningScope {
public:
    explicit TRunningScope(TRunningCall& call) : FOuter(RunningCall) { RunningCall = &call; }
    ~TRunningScope() { RunningCall = FOuter; }
    TRunningScope(const TRunningScope&) = delete;
    TRunningScope& operator=(const TRunningScope&) = delete;

private:
    TRunningCall* FOuter;
};

} // namespace

bool AddFunctionCallRunning()
{
    return RunningCall != nullptr;
}

void StopAddFunctionCall(bool Quietly)
{
    if (RunningCall == nullptr)
        return;
    // A stop for closing keeps quiet, even after the user's own.
    RunningCall->Quietly = Quietly || (RunningCall->Stopped && RunningCall->Quietly);
    RunningCall->Stopped = true;
    RunningCall->Group->End();
}

bool CallAddFunction(int Index, QImage& Picture, double& Result, TProgress* Progress)
{
    if (!AddFunctionBound(Index))
        return false;
    const QString function = QuotedFunction(Index);
    // One call at a time: the program's state during a call is the call's alone.
    if (RunningCall != nullptr)
        Fail(function + QStringLiteral(" не выполнена: выполняется другая функция пользователя"));

    // The helper first: without it nothing is called.
    const QString host = CheckedHost();

    if (!Picture.isNull() && Picture.format() != QImage::Format_RGB32)
        Picture.convertTo(QImage::Format_RGB32);
    const int width = Picture.isNull() ? 0 : Picture.width();
    const int height = Picture.isNull() ? 0 : Picture.height();
    const uint64_t size = SharedPictureSize(width, height);
    if (size == 0)
        Fail(function + QStringLiteral(" не выполнена: рисунок слишком велик"));

    // The progress window's width holds this text; the function's name is in the error
    // box when there is one. Shown first: the region of a large picture takes a moment
    // to make and fill.
    TCallProgress progress(Progress, QStringLiteral("Функция пользователя"));
    TSharedRegion region(size, function + QStringLiteral(" не выполнена: не удается передать ей рисунок"));
    auto& header = region.As<TSharedPictureHeader>();
    header.Magic = kSharedPictureMagic;
    header.Version = kSharedPictureVersion;
    header.Size = size;
    header.Width = width;
    header.Height = height;
    header.Status = spsNotRun;
    header.Result = 0;
    for (int y = 0; y < height; ++y)
        std::memcpy(region.Pixels() + size_t(y) * size_t(width), Picture.constScanLine(y), size_t(width) * 4);

    QProcess process;
    THostGroup group;
    StartHost(process, group, host, AddFunctionsLibPath, QString::number(Index + 1), region);
    // The program runs on until the helper ends, by itself or stopped.
    TRunningCall call;
    call.Group = &group;
    {
        TRunningScope running(call);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec(progress.Flags());
    }
    // What the function started ends with its call.
    group.End();
    if (call.Stopped)
        throw TAddFunctionStopped((function + QStringLiteral(" прервана")).toStdString(), call.Quietly);

    // Only the status and the result are read from the header: the pixels are the
    // size written above, whatever the helper left in the other fields.
    const QString failure = EndFailure(process, header.Status, header.Message,
                                       {function + QStringLiteral(" завершилась аварийно: "),
                                        function + QStringLiteral(" не выполнена: "),
                                        function + QStringLiteral(" завершилась, не вернув результат")});
    if (!failure.isEmpty())
        Fail(failure);

    Result = header.Result;
    // A picture the function left as it was stays the same picture, shared.
    const size_t rowBytes = size_t(width) * 4;
    int y0 = 0;
    while (y0 < height && std::memcmp(region.Pixels() + size_t(y0) * size_t(width), Picture.constScanLine(y0), rowBytes) == 0)
        ++y0;
    if (y0 == height)
        return true;
    // Else the picture is made anew from the region, whose memory goes back to the system
    // as the rows are taken over: the picture is never held three times (the caller's,
    // the region, the new one). The top byte stays 0xFF as the picture's format requires.
    QImage changed(width, height, QImage::Format_RGB32);
    if (changed.isNull())
        throw std::bad_alloc();
    changed.setDotsPerMeterX(Picture.dotsPerMeterX());
    changed.setDotsPerMeterY(Picture.dotsPerMeterY());
    for (int y = 0; y < height; ++y) {
        const uint32_t* shared = region.Pixels() + size_t(y) * size_t(width);
        auto* row = reinterpret_cast<uint32_t*>(changed.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = shared[x] | 0xFF000000u;
        region.Release(sizeof(TSharedPictureHeader) + uint64_t(y + 1) * rowBytes);
    }
    Picture = std::move(changed);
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
    try {
        if (!CallAddFunction(index, work, R, AppPictures != nullptr ? &AppPictures->Progress() : nullptr))
            return;
    } catch (const TAddFunctionStopped& stopped) {
        // Stopped: the picture stays as it was and nothing is logged.
        if (!stopped.Quietly)
            AppDialogs().ShowMessage(QString::fromStdString(stopped.what()));
        return;
    }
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

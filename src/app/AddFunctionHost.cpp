#include "AddFunctionHost.h"

#include "SharedPicture.h"
#include "addfunction-host/HostGroup.h"
#include "core/NumberText.h"
#include "files/SystemError.h"
#include "image/PictureMessage.h"
#include "image/Progress.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

namespace druvik {

namespace {

const char HostName[] = "druvik2-addfunction";

[[noreturn]] void Fail(const QString& text)
{
    throw AddFunctionError(text.toStdString());
}

// The memfd holding a region shared with the helper, mapped; released on every way out.
class SharedRegion {
public:
    // FailText starts the error raised when the region cannot be made; the system's
    // reason follows it in brackets.
    SharedRegion(uint64_t size, const QString& FailText)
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
    ~SharedRegion() { Release(); }
    SharedRegion(const SharedRegion&) = delete;
    SharedRegion& operator=(const SharedRegion&) = delete;

    int Fd() const { return FFd; }
    uint64_t Size() const { return FSize; }
    template <typename Header>
    Header& As()
    {
        return *reinterpret_cast<Header*>(FBase);
    }
    uint32_t* Pixels() { return reinterpret_cast<uint32_t*>(FBase + sizeof(SharedPictureHeader)); }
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
class HostProcessGroup {
public:
    HostProcessGroup() = default;
    ~HostProcessGroup() { End(); }
    HostProcessGroup(const HostProcessGroup&) = delete;
    HostProcessGroup& operator=(const HostProcessGroup&) = delete;

    void Started(qint64 pid) { FPid = pid; }
    qint64 Pid() const { return FPid; }
    void End() { EndHostGroup(FPid); }

private:
    qint64 FPid = 0;
};

// Starts the helper on the library at Library for Job (a function's number, or "names")
// with Region, in a process group of its own that Group ends; it learns this program's
// process id, so that it never outlives it.
void StartHost(QProcess& process, HostProcessGroup& Group, const QString& host, const QString& Library, const QString& Job,
               const SharedRegion& Region)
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
struct EndTexts {
    QString Crashed;  // the library's code ended it: the signal or the exit code follows
    QString Failed;   // the helper could not do its job: its message follows
    QString NoAnswer; // it ended well without an answer
};

// Why the helper that ended gave no answer, or an empty text when it gave one. Status
// and Message are what it left in its region.
template <size_t N>
QString EndFailure(const QProcess& process, uint32_t Status, const char (&Message)[N], const EndTexts& Texts)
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


// Closing the progress window (Alt+F4 under a window manager) stops the call.
class CloseStops : public QObject {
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
class CallProgress {
public:
    CallProgress(ProgressReport* progress, const QString& text) : FProgress(progress)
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
    ~CallProgress()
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
    CallProgress(const CallProgress&) = delete;
    CallProgress& operator=(const CallProgress&) = delete;

    // What the program handles while it waits: everything when its windows are disabled,
    // else all but the user's clicks and keys, which wait for the call's end.
    QEventLoop::ProcessEventsFlags Flags() const
    {
        return FWindows ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    }

private:
    HeldCommands FHeld;
    ProgressReport* FProgress;
    TPictureMessage* FMessage = nullptr;
    QMetaObject::Connection FStop;
    CloseStops FCloseStops;
    QList<QPointer<QWidget>> FDisabled;
    bool FWindows = false;
};

} // namespace

// The call in progress: its helper's group, and whether it was stopped.
struct RunningAddFunctionCall {
    HostProcessGroup* Group = nullptr;
    bool Stopped = false;
    bool Quietly = false;
};

QString AddFunctionHost::FPathOverride;
RunningAddFunctionCall* AddFunctionHost::FRunningCall = nullptr;

// Marks the call running for its length.
class RunningScope {
public:
    explicit RunningScope(RunningAddFunctionCall& call) : FOuter(AddFunctionHost::FRunningCall)
    {
        AddFunctionHost::FRunningCall = &call;
    }
    ~RunningScope() { AddFunctionHost::FRunningCall = FOuter; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    RunningAddFunctionCall* FOuter;
};

QString AddFunctionHost::Path()
{
    if (!FPathOverride.isEmpty())
        return FPathOverride;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(HostName);
}

void AddFunctionHost::SetPath(const QString& Path)
{
    FPathOverride = Path;
}

AddFunctionList AddFunctionHost::ReadFunctions(const QString& Library, int TimeoutMs)
{
    const QString host = CheckedHost();
    SharedRegion region(sizeof(SharedNames), QStringLiteral("Не удается передать программе ") + host +
                                                  QStringLiteral(" память для списка функций"));
    auto& names = region.As<SharedNames>();
    names.Magic = SharedNamesMagic;
    names.Version = SharedPictureVersion;
    names.Size = sizeof(SharedNames);
    names.Status = spsNotRun;
    QProcess process;
    HostProcessGroup group;
    StartHost(process, group, host, Library, QStringLiteral("names"), region);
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
    AddFunctionList list;
    const int32_t n = names.Count;
    list.Count = n <= 0 ? 0 : std::min<int32_t>(n, D2_ADDFUNCTIONS_MAX);
    std::copy_n(names.Names, list.Count, list.Names.begin());
    for (int k = 0; k < list.Count; ++k)
        list.Exported[k] = names.Exported[k] != 0;
    return list;
}

bool AddFunctionHost::CallRunning()
{
    return FRunningCall != nullptr;
}

void AddFunctionHost::StopCall(bool Quietly)
{
    if (FRunningCall == nullptr)
        return;
    // A stop for closing keeps quiet, even after the user's own.
    FRunningCall->Quietly = Quietly || (FRunningCall->Stopped && FRunningCall->Quietly);
    FRunningCall->Stopped = true;
    FRunningCall->Group->End();
}

void AddFunctionHost::Call(const QString& Library, int Number, const QString& function, QImage& Picture,
                           double& Result, ProgressReport* Progress)
{
    // One call at a time: the program's state during a call is the call's alone.
    if (FRunningCall != nullptr)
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
    CallProgress progress(Progress, QStringLiteral("Функция пользователя"));
    SharedRegion region(size, function + QStringLiteral(" не выполнена: не удается передать ей рисунок"));
    auto& header = region.As<SharedPictureHeader>();
    header.Magic = SharedPictureMagic;
    header.Version = SharedPictureVersion;
    header.Size = size;
    header.Width = width;
    header.Height = height;
    header.Status = spsNotRun;
    header.Result = 0;
    for (int y = 0; y < height; ++y)
        std::memcpy(region.Pixels() + size_t(y) * size_t(width), Picture.constScanLine(y), size_t(width) * 4);

    QProcess process;
    HostProcessGroup group;
    StartHost(process, group, host, Library, QString::number(Number), region);
    // The program runs on until the helper ends, by itself or stopped.
    RunningAddFunctionCall call;
    call.Group = &group;
    {
        RunningScope running(call);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec(progress.Flags());
    }
    // What the function started ends with its call.
    group.End();
    if (call.Stopped)
        throw AddFunctionStopped((function + QStringLiteral(" прервана")).toStdString(), call.Quietly);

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
        return;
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
        region.Release(sizeof(SharedPictureHeader) + uint64_t(y + 1) * rowBytes);
    }
    Picture = std::move(changed);
}

QString AddFunctionHostPath() { return AddFunctionHost::Path(); }
void SetAddFunctionHost(const QString& Path) { AddFunctionHost::SetPath(Path); }
bool AddFunctionCallRunning() { return AddFunctionHost::CallRunning(); }
void StopAddFunctionCall(bool Quietly) { AddFunctionHost::StopCall(Quietly); }

} // namespace druvik

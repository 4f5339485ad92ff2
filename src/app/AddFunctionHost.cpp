#include "AddFunctionHost.h"

#include "SharedPicture.h"
#include "addfunction-host/HelperClient.h"
#include "addfunction-host/Seals.h"
#include "app/ProgramHold.h"
#include "core/NumberText.h"
#include "files/SystemError.h"
#include "image/Progress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace druvik {

namespace {

[[noreturn]] void Fail(const QString& text)
{
    throw AddFunctionError(text.toStdString());
}

// The memfd holding a region shared with the helper, mapped; released on every way out.
// Once the helper and all it started have ended, the region is sealed against writes
// (Seal): the seal succeeds only when no writable mapping of it is left anywhere, so
// what the program reads afterwards can no longer change.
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
        if (fcntl(FFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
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

    // Seals the region against writes and maps it again as the program's own copy on
    // write, which no other process can change. False, with errno, while a writable
    // mapping of it is left (a process the helper started that escaped its end).
    bool Seal()
    {
        munmap(FBase, FSize);
        FBase = nullptr;
        if (!AddSeals(FFd, F_SEAL_WRITE | F_SEAL_SEAL))
            return false;
        void* base = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, FFd, 0);
        if (base == MAP_FAILED)
            return false;
        FBase = static_cast<char*>(base);
        return true;
    }
    // Hands the sealed mapping over to a picture of Width x Height, which unmaps it at
    // its end: the pixels are not copied, and only the pages the program changes are
    // its own. A null picture when that cannot be.
    QImage TakePicture(int Width, int Height)
    {
        auto* mapping = new std::pair<void*, size_t>(FBase, FSize);
        QImage image(reinterpret_cast<uchar*>(Pixels()), Width, Height, qsizetype(Width) * 4, QImage::Format_RGB32,
                     Unmap, mapping);
        if (image.isNull()) {
            delete mapping;
            return image;
        }
        FBase = nullptr;
        return image;
    }

private:
    static void Unmap(void* info)
    {
        auto* mapping = static_cast<std::pair<void*, size_t>*>(info);
        munmap(mapping->first, mapping->second);
        delete mapping;
    }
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
};


// The helper program, or the error that it is not there.
QString CheckedHost()
{
    const QString host = AddFunctionHostPath();
    if (!HelperExecutable(host))
        Fail(QStringLiteral("Не найдена программа ") + host + QStringLiteral(", которая выполняет функции пользователя"));
    return host;
}


// Starts the helper on the library at Library for Job (a function's number, or "names")
// with Region; it learns its parent, so that it never outlives the program.
void StartHost(HelperProcess& Helper, const QString& host, const QString& Library, const QString& Job,
               const SharedRegion& Region)
{
    HelperStart start;
    start.Program = host;
    start.Arguments = {QFile::encodeName(Library), Job.toUtf8(), QByteArray::number(Region.Fd()),
                       QByteArray::number(quint64(Region.Size())), HelperParentArgument};
    start.Inherited = {Region.Fd()}; // the helper inherits the region
    start.Room = HelperRoom::User;
    QString error;
    if (!Helper.Start(start, error))
        Fail(QStringLiteral("Не удается запустить ") + host + QStringLiteral(": ") + error);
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
QString EndFailure(const HelperEnd& End, const QString& Host, uint32_t Status, const char (&Message)[N],
                   const EndTexts& Texts)
{
    if (End.Signaled)
        return Texts.Crashed + SignalText(End.Signal) +
               (End.OutOfMemory ? QStringLiteral(": недостаточно памяти") : QString());
    if (Status == spsFailed)
        return Texts.Failed + QString::fromUtf8(Message, qsizetype(strnlen(Message, N)));
    // The helper's own failures, only while it had not reached the library: after that
    // an exit code is the library's, whatever its number.
    if (Status == spsNotRun && End.ExitCode >= ahxUsage && End.ExitCode <= ahxFunction)
        return Texts.Failed + QStringLiteral("ошибка программы ") + Host + QStringLiteral(" (код ") +
               QString::number(End.ExitCode) + QLatin1Char(')');
    if (End.ExitCode != 0)
        return Texts.Crashed + QStringLiteral("код выхода ") + QString::number(End.ExitCode);
    if (Status != spsDone)
        return Texts.NoAnswer;
    return {};
}


} // namespace

// The call in progress: its helper's group, and whether it was stopped.
struct RunningAddFunctionCall {
    HelperProcess* Helper = nullptr;
    bool Stopped = false;
    bool Quietly = false;
};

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

QString AddFunctionHost::Path() { return HelperPath(); }

void AddFunctionHost::SetPath(const QString& Path) { SetHelperPath(Path); }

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
    HelperProcess helper;
    StartHost(helper, host, Library, QStringLiteral("names"), region);
    const bool finished = helper.WaitEnded(TimeoutMs);
    // Nothing the library started at its loading stays.
    helper.Finish();
    if (!finished) {
        Fail(QStringLiteral("Библиотека не ответила за ") + QString::fromStdString(FormatGeneral(TimeoutMs / 1000.0L)) +
             QStringLiteral(" с"));
    }
    if (!region.Seal())
        Fail(QStringLiteral("Список функций все еще изменяется процессом, запущенным библиотекой (") +
             SystemErrorText(errno) + QLatin1Char(')'));
    auto& sealed = region.As<SharedNames>();
    QString failure = EndFailure(helper.End(), host, sealed.Status, sealed.Message,
                                 {QStringLiteral("Чтение списка функций завершилось аварийно: "), QString(),
                                  QStringLiteral("Чтение списка функций завершилось, не вернув его")});
    if (!failure.isEmpty()) {
        failure[0] = failure[0].toUpper();
        Fail(failure);
    }

    // Only as many functions as the table holds, whatever the region says.
    AddFunctionList list;
    const int32_t n = sealed.Count;
    list.Count = n <= 0 ? 0 : std::min<int32_t>(n, D2_ADDFUNCTIONS_MAX);
    std::copy_n(sealed.Names, list.Count, list.Names.begin());
    for (int k = 0; k < list.Count; ++k)
        list.Exported[k] = sealed.Exported[k] != 0;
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
    FRunningCall->Helper->Kill();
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

    // The call runs from here: a close of the program while the progress window first
    // paints stops it (TForm1::closeEvent), rather than taking the window away under it.
    HelperProcess helper;
    RunningAddFunctionCall call;
    call.Helper = &helper;
    std::optional<RunningScope> running(std::in_place, call);
    // The progress window's width holds this text; the function's name is in the error
    // box when there is one. Shown first: the region of a large picture takes a moment
    // to make and fill.
    ProgramHold progress(Progress, QStringLiteral("Функция пользователя"), [] { StopAddFunctionCall(); });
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

    if (!call.Stopped)
        StartHost(helper, host, Library, QString::number(Number), region);
    // The program runs on until the helper ends, by itself or stopped.
    {
        QEventLoop loop;
        std::unique_ptr<QSocketNotifier> end;
        if (helper.EndDescriptor() >= 0) {
            end = std::make_unique<QSocketNotifier>(helper.EndDescriptor(), QSocketNotifier::Read);
            QObject::connect(end.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        }
        QTimer poll; // where there is no pidfd
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (helper.Ended())
                loop.quit();
        });
        if (helper.EndDescriptor() < 0)
            poll.start(10);
        while (!helper.Ended())
            loop.exec(progress.Flags());
    }
    running.reset();
    // What the function started ends with its call; then nothing may write the picture.
    helper.Finish();
    if (call.Stopped)
        throw AddFunctionStopped((function + QStringLiteral(" прервана")).toStdString(), call.Quietly);
    if (!region.Seal())
        Fail(function + QStringLiteral(" не выполнена: рисунок все еще изменяется процессом, запущенным функцией (") +
             SystemErrorText(errno) + QLatin1Char(')'));
    const auto& sealed = region.As<SharedPictureHeader>();

    // Only the status and the result are read from the header: the pixels are the
    // size written above, whatever the helper left in the other fields.
    const QString failure = EndFailure(helper.End(), host, sealed.Status, sealed.Message,
                                       {function + QStringLiteral(" завершилась аварийно: "),
                                        function + QStringLiteral(" не выполнена: "),
                                        function + QStringLiteral(" завершилась, не вернув результат")});
    if (!failure.isEmpty())
        Fail(failure);

    Result = sealed.Result;
    // A picture the function left as it was stays the same picture, shared.
    const size_t rowBytes = size_t(width) * 4;
    int y0 = 0;
    while (y0 < height && std::memcmp(region.Pixels() + size_t(y0) * size_t(width), Picture.constScanLine(y0), rowBytes) == 0)
        ++y0;
    if (y0 == height)
        return;
    // Else the picture is the region itself, the program's own copy now: the top byte
    // is made 0xFF as the picture's format requires, which copies only the pages where a
    // function cleared it.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    uint32_t* shared = region.Pixels();
    for (uint64_t i = 0; i < pixels; ++i)
        if ((shared[i] >> 24) != 0xFFu)
            shared[i] |= 0xFF000000u;
    QImage changed = region.TakePicture(width, height);
    if (changed.isNull())
        throw std::bad_alloc();
    changed.setDotsPerMeterX(Picture.dotsPerMeterX());
    changed.setDotsPerMeterY(Picture.dotsPerMeterY());
    Picture = std::move(changed);
}

QString AddFunctionHostPath() { return AddFunctionHost::Path(); }
void SetAddFunctionHost(const QString& Path) { AddFunctionHost::SetPath(Path); }
bool AddFunctionCallRunning() { return AddFunctionHost::CallRunning(); }
void StopAddFunctionCall(bool Quietly) { AddFunctionHost::StopCall(Quietly); }

} // namespace druvik

#include "image/PictureDecoding.h"

#include "DecodedPicture.h"
#include "DescriptorMessage.h"
#include "addfunction-host/HelperClient.h"
#include "core/NumberText.h"
#include "files/SystemError.h"
#include "image/Progress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace druvik {

namespace {

// The decoding that runs, for StopPictureDecoding.
struct RunningDecoding {
    HelperProcess* Helper = nullptr;
    bool Stopped = false;
    bool TimedOut = false;
};
RunningDecoding* Running = nullptr;

// A descriptor closed on every way out.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : FFd(fd) {}
    ~OwnedFd() { Reset(); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int Get() const { return FFd; }
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

// A decoder helper started before its job, so that a load does not wait for its start
// (the sandbox's namespaces alone take tens of milliseconds): started while a load
// decodes, taken by the next load when it still runs and was started as that load would
// start one (the same program, address space limit and sandbox), else ended and a helper
// started as before. Each helper decodes one file. It counts as no decoding running; it
// ends with the program (its destructor, and the kill with its parent), when the decoder's
// path changes, and when it is found out of date. One that died meanwhile (the
// out-of-memory killer takes it first) is replaced.
struct SpareDecoder {
    HelperProcess Helper;
    OwnedFd Socket;
    QString Program;
    int64_t AddressSpace = 0;
    bool Sandbox = false;
};
std::unique_ptr<SpareDecoder> Spare;

void EndSpare() { Spare.reset(); }

// A helper kept ready, started with Program and Limits, unless there is one.
void StartSpare(const QString& Program, const PictureLimits& Limits)
{
    if (Spare)
        return;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    auto spare = std::make_unique<SpareDecoder>();
    spare->Socket.Reset(pair[0]);
    OwnedFd theirs(pair[1]);
    spare->Program = Program;
    spare->AddressSpace = Limits.AddressSpace;
    spare->Sandbox = HelperProcess::SandboxWorks();
    HelperStart start;
    start.Program = Program;
    start.Arguments = {"picture-ready", QByteArray::number(theirs.Get()), HelperParentArgument};
    start.Inherited = {theirs.Get()};
    start.Room = HelperRoom::Decoder;
    start.AddressSpace = Limits.AddressSpace;
    start.Background = true;
    QString error;
    if (spare->Helper.Start(start, error))
        Spare = std::move(spare);
}

// Hands the job to the helper kept ready, when there is one that runs and was started as
// a helper for this job would be: the helper taken, its job sent, or nullptr.
std::unique_ptr<SpareDecoder> TakeSpare(int Fd, const QByteArray& Kind, int64_t Length, const CheckedFileState& Checked,
                                        const QString& Program, const PictureLimits& Limits)
{
    std::unique_ptr<SpareDecoder> spare = std::move(Spare);
    if (!spare || spare->Program != Program || spare->AddressSpace != Limits.AddressSpace ||
        spare->Sandbox != HelperProcess::SandboxWorks() || spare->Helper.Ended() || !spare->Helper.Settle())
        return nullptr;
    QByteArray job;
    for (const QByteArray& field : {Kind, QByteArray::number(qint64(Length)), QByteArray::number(quint64(Checked.Device)),
                                    QByteArray::number(quint64(Checked.Inode)), QByteArray::number(qint64(Checked.Size)),
                                    QByteArray::number(qint64(Checked.ModifiedNs))})
        job += field + '\0';
    if (size_t(job.size()) > DecodedPictureJobSize)
        return nullptr;
    const ssize_t sent = SendWithDescriptor(spare->Socket.Get(), job.constData(), size_t(job.size()), Fd);
    if (sent != ssize_t(job.size()))
        return nullptr; // (it ended meanwhile)
    return spare;
}

// The pixels the helper sent, mapped read-only for as long as a picture uses them.
void Unmap(void* info)
{
    auto* mapping = static_cast<std::pair<void*, size_t>*>(info);
    munmap(mapping->first, mapping->second);
    delete mapping;
}

// The answer of the helper that ended well: the picture, or false with Reason.
bool TakeAnswer(int Socket, QImage& Picture, QString& Reason)
{
    DecodedPictureHeader reply{};
    const ReceivedMessage r = ReceiveWithDescriptor(Socket, &reply, sizeof reply, MSG_DONTWAIT);
    // Every descriptor that came along is closed unless it is the one picture.
    OwnedFd picture(r.Fd);
    const ssize_t n = r.Size;
    if (n != ssize_t(sizeof reply) || reply.Magic != DecodedPictureMagic || reply.Version != DecodedPictureVersion ||
        r.Cut) {
        Reason = QStringLiteral("программа чтения рисунков завершилась, не вернув рисунок");
        return false;
    }
    if (reply.Status == dpsFailed) {
        Reason = QString::fromUtf8(reply.Message, qsizetype(strnlen(reply.Message, sizeof reply.Message)));
        if (reply.Errno != 0)
            Reason += QStringLiteral(" (") + SystemErrorText(reply.Errno) + QLatin1Char(')');
        return false;
    }
    const int64_t width = reply.Width, height = reply.Height;
    const uint64_t size = uint64_t(width) * uint64_t(height) * 4;
    struct stat st {};
    if (reply.Status != dpsDone || width <= 0 || height <= 0 || width > INT32_MAX / 4 || picture.Get() < 0 ||
        fcntl(picture.Get(), F_GET_SEALS) < 0 ||
        (fcntl(picture.Get(), F_GET_SEALS) & DecodedPictureSeals) != DecodedPictureSeals ||
        fstat(picture.Get(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != size) {
        Reason = QStringLiteral("программа чтения рисунков вернула неверный рисунок");
        return false;
    }
    void* base = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, picture.Get(), 0);
    if (base == MAP_FAILED) {
        Reason = errno == ENOMEM ? QStringLiteral("недостаточно памяти для рисунка %1 × %2").arg(width).arg(height)
                                 : QStringLiteral("не удается принять рисунок (") + SystemErrorText(errno) + QLatin1Char(')');
        return false;
    }
    // The picture reads the mapping itself; a change to it copies the pixels first.
    auto* mapping = new std::pair<void*, size_t>(base, size_t(size));
    QImage image(static_cast<const uchar*>(base), int(width), int(height), qsizetype(width) * 4,
                 QImage::Format_RGB32, Unmap, mapping);
    if (image.isNull()) {
        Unmap(mapping);
        Reason = QStringLiteral("недостаточно памяти для рисунка %1 × %2").arg(width).arg(height);
        return false;
    }
    Picture = std::move(image);
    return true;
}

} // namespace

PictureLimits& DecodingLimits()
{
    static PictureLimits limits;
    return limits;
}

QString PictureDecoderPath() { return HelperPath(); }

void SetPictureDecoder(const QString& Path)
{
    EndSpare();
    SetHelperPath(Path);
}

void EndSparePictureDecoder() { EndSpare(); }

qint64 SparePictureDecoderPid() { return Spare && !Spare->Helper.Ended() ? Spare->Helper.Pid() : 0; }

bool PictureDecodingRunning() { return Running != nullptr; }

void StopPictureDecoding()
{
    if (Running == nullptr || Running->Stopped)
        return;
    Running->Stopped = true;
    Running->Helper->Kill();
}

bool DecodePictureFile(int Fd, DecodeWay Way, const char* Format, int64_t Length, const CheckedFileState& Checked,
                       QImage& Picture, QString& Reason)
{
    const QString host = PictureDecoderPath();
    if (!HelperExecutable(host)) {
        Reason = QStringLiteral("не найдена программа ") + host + QStringLiteral(", которая читает рисунки");
        return false;
    }
    const PictureLimits limits = DecodingLimits();
    const QByteArray kind = Way == DecodeWay::Metafile ? QByteArray("metafile")
                            : Format != nullptr && Format[0] != 0 ? QByteArray(Format)
                                                                 : QByteArray("qt");
    // The helper kept ready, or one started now.
    std::unique_ptr<SpareDecoder> taken = TakeSpare(Fd, kind, Length, Checked, host, limits);
    std::unique_ptr<HelperProcess> started;
    OwnedFd own;
    if (!taken) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            Reason = QStringLiteral("не удается запустить программу чтения рисунков (") + SystemErrorText(errno) + QLatin1Char(')');
            return false;
        }
        own.Reset(pair[0]);
        OwnedFd theirs(pair[1]);
        HelperStart start;
        start.Program = host;
        start.Arguments = {"picture", kind, QByteArray::number(Fd), QByteArray::number(qint64(Length)),
                           QByteArray::number(theirs.Get()), HelperParentArgument,
                           QByteArray::number(quint64(Checked.Device)), QByteArray::number(quint64(Checked.Inode)),
                           QByteArray::number(qint64(Checked.Size)), QByteArray::number(qint64(Checked.ModifiedNs))};
        start.Inherited = {Fd, theirs.Get()};
        start.Room = HelperRoom::Decoder;
        start.AddressSpace = limits.AddressSpace;
        started = std::make_unique<HelperProcess>();
        QString error;
        if (!started->Start(start, error)) {
            Reason = QStringLiteral("не удается запустить ") + host + QStringLiteral(" (") + error + QLatin1Char(')');
            return false;
        }
    }
    HelperProcess& helper = taken ? taken->Helper : *started;
    const int mine = taken ? taken->Socket.Get() : own.Get();
    // The time limit counts from here, when the helper has its job.
    QElapsedTimer clock;
    clock.start();
    // The next load's helper starts while this one decodes (it runs niced and batched, a
    // fork here and the rest in its own process).
    StartSpare(host, limits);

    RunningDecoding running;
    running.Helper = &helper;
    RunningDecoding* outer = Running;
    Running = &running;
    // A load that ends within a moment (most do) is waited for without an event loop, so
    // nothing of the program runs in the middle of it; after that moment the program is
    // held as during a user function's call (HeldWait, from the window side), its
    // progress window offering "Прервать". Without windows the wait is the whole time limit.
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    const int firstWait = gui ? std::min(limits.ProgressAfterMs, limits.TimeMs) : limits.TimeMs;
    if (!helper.WaitEnded(firstWait) && (!gui || clock.elapsed() >= limits.TimeMs)) {
        running.TimedOut = running.Stopped = true;
        helper.Kill();
    }
    if (!helper.Ended() && !running.Stopped) {
        QEventLoop loop;
        std::unique_ptr<QSocketNotifier> end;
        QTimer pollTimer; // where there is no pidfd
        if (helper.EndDescriptor() >= 0) {
            end = std::make_unique<QSocketNotifier>(helper.EndDescriptor(), QSocketNotifier::Read);
            QObject::connect(end.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        } else {
            QObject::connect(&pollTimer, &QTimer::timeout, &loop, [&] {
                if (helper.Ended())
                    loop.quit();
            });
            pollTimer.start(10);
        }
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            if (!running.Stopped) {
                running.TimedOut = true;
                running.Stopped = true;
                helper.Kill();
            }
        });
        deadline.start(int(std::max<qint64>(1, limits.TimeMs - clock.elapsed())));
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QObject::connect(&later, &QTimer::timeout, &loop, &QEventLoop::quit);
        std::unique_ptr<HeldWait> hold;
        bool asked = false;
        while (!helper.Ended()) {
            if (!asked && clock.elapsed() >= limits.ProgressAfterMs && !running.Stopped) {
                // A load that takes its time: the program held, the progress window up.
                asked = true;
                hold = MakeHeldWait(QStringLiteral("Чтение рисунка"), [] { StopPictureDecoding(); });
            } else if (!asked && !running.Stopped) {
                later.start(int(std::max<qint64>(1, limits.ProgressAfterMs - clock.elapsed())));
            }
            if (helper.Ended())
                break;
            loop.exec(hold ? hold->Flags() : QEventLoop::ExcludeUserInputEvents);
        }
        hold.reset();
    }
    Running = outer;
    // Whatever the helper may have started goes with it.
    helper.Finish();
    const HelperEnd status = helper.End();

    if (running.TimedOut) {
        Reason = QStringLiteral("рисунок не прочитан за %1 с").arg(QString::fromStdString(FormatGeneral(limits.TimeMs / 1000.0L)));
        return false;
    }
    if (running.Stopped) {
        Reason = QStringLiteral("чтение рисунка прервано");
        return false;
    }
    if (status.Signaled) {
        Reason = QStringLiteral("программа чтения рисунков завершилась аварийно: ") + SignalText(status.Signal);
        if (status.OutOfMemory)
            Reason += QStringLiteral(": недостаточно памяти");
        return false;
    }
    if (status.ExitCode != 0) {
        Reason = status.ExitCode == 127 ? QStringLiteral("не удается запустить ") + host
                                        : QStringLiteral("программа чтения рисунков завершилась с кодом ") +
                                              QString::number(status.ExitCode);
        return false;
    }
    return TakeAnswer(mine, Picture, Reason);
}

} // namespace druvik

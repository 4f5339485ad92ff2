#include "image/PictureDecoding.h"

#include "DecodedPicture.h"
#include "core/NumberText.h"
#include "image/PictureMessage.h"
#include "files/SystemError.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <memory>

namespace druvik {

namespace {

const char HostName[] = "druvik2-addfunction";
QString HostOverride;

// The decoding that runs, for StopPictureDecoding.
struct RunningDecoding {
    pid_t Pid = 0;
    QEventLoop* Loop = nullptr;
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

// The text for a helper that died of Signal.
QString SignalText(int Signal)
{
    QString text = QStringLiteral("сигнал ") + QString::number(Signal);
    if (const char* abbrev = sigabbrev_np(Signal))
        text += QStringLiteral(" (SIG") + QLatin1String(abbrev) + QLatin1Char(')');
    return text;
}

// While the progress window shows, only it takes the user's clicks and keys: a command
// started in the middle of the load would work on what the load is about to change.
// Closing another window stops the load and goes on.
class OnlyProgressInput : public QObject {
public:
    void SetWindow(QWidget* window) { FWindow = window; }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            if (FWindow != nullptr && receiver == FWindow) {
                event->ignore();
                StopPictureDecoding();
                return true;
            }
            if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow())
                StopPictureDecoding();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        if (receiver->isWindowType())
            return false;
        const auto* widget = qobject_cast<QWidget*>(receiver);
        if (widget != nullptr && FWindow != nullptr && widget->window() == FWindow)
            return false;
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }

private:
    QWidget* FWindow = nullptr;
};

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
    iovec io{&reply, sizeof reply};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(Socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // Every descriptor that came along is closed unless it is the one picture.
    OwnedFd picture;
    for (cmsghdr* h = n > 0 ? CMSG_FIRSTHDR(&message) : nullptr; h != nullptr; h = CMSG_NXTHDR(&message, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof(int));
            if (picture.Get() < 0 && i == 0)
                picture.Reset(fd);
            else
                close(fd);
        }
    }
    if (n != ssize_t(sizeof reply) || reply.Magic != DecodedPictureMagic || reply.Version != DecodedPictureVersion ||
        (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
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

QString PictureDecoderPath()
{
    if (!HostOverride.isEmpty())
        return HostOverride;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(HostName);
}

void SetPictureDecoder(const QString& Path) { HostOverride = Path; }

bool PictureDecodingRunning() { return Running != nullptr; }

void StopPictureDecoding()
{
    if (Running == nullptr || Running->Stopped)
        return;
    Running->Stopped = true;
    if (Running->Pid > 0)
        kill(-Running->Pid, SIGKILL);
}

bool DecodePictureFile(int Fd, DecodeWay Way, const char* Format, int64_t Length, const CheckedFileState& Checked,
                       QImage& Picture, QString& Reason)
{
    const QString host = PictureDecoderPath();
    const QFileInfo hostInfo(host);
    if (!hostInfo.isFile() || !hostInfo.isExecutable()) {
        Reason = QStringLiteral("не найдена программа ") + host + QStringLiteral(", которая читает рисунки");
        return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        Reason = QStringLiteral("не удается запустить программу чтения рисунков (") + SystemErrorText(errno) + QLatin1Char(')');
        return false;
    }
    OwnedFd mine(pair[0]), theirs(pair[1]);
    const PictureLimits limits = DecodingLimits();

    // Everything the child needs is made before the fork: after it, only calls that are
    // safe between fork and exec.
    const QByteArray program = QFile::encodeName(host);
    const QByteArray kind = Way == DecodeWay::Metafile ? QByteArray("metafile")
                            : Format != nullptr && Format[0] != 0 ? QByteArray(Format)
                                                                 : QByteArray("qt");
    const QByteArray args[] = {program, "picture", kind, QByteArray::number(Fd), QByteArray::number(qint64(Length)),
                               QByteArray::number(theirs.Get()), QByteArray::number(qint64(getpid())),
                               QByteArray::number(quint64(Checked.Device)), QByteArray::number(quint64(Checked.Inode)),
                               QByteArray::number(qint64(Checked.Size)), QByteArray::number(qint64(Checked.ModifiedNs))};
    char* argv[std::size(args) + 1];
    for (size_t i = 0; i < std::size(args); ++i)
        argv[i] = const_cast<char*>(args[i].constData());
    argv[std::size(args)] = nullptr;
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const rlimit limit{rlim_t(limits.AddressSpace), rlim_t(limits.AddressSpace)};

    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        if (devNull >= 0)
            close(devNull);
        Reason = QStringLiteral("не удается запустить ") + host + QStringLiteral(" (") + SystemErrorText(error) + QLatin1Char(')');
        return false;
    }
    if (child == 0) {
        // A group of its own, so that a stop ends whatever it started; killed with the
        // program; its input empty; the file and its end of the socket inherited.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // (A sanitizer's shadow memory takes terabytes of address space.)
        setrlimit(RLIMIT_AS, &limit);
#else
        (void)limit;
#endif
        if (devNull >= 0)
            dup2(devNull, 0);
        fcntl(Fd, F_SETFD, 0);
        fcntl(theirs.Get(), F_SETFD, 0);
        execv(argv[0], argv);
        _exit(127);
    }
    if (devNull >= 0)
        close(devNull);
    setpgid(child, child); // (also here, so that a stop right away finds the group)
    theirs.Reset();
    // The helper's end comes as its pidfd turning readable.
    OwnedFd pidfd(int(syscall(SYS_pidfd_open, child, 0)));

    RunningDecoding running;
    running.Pid = child;
    RunningDecoding* outer = Running;
    Running = &running;
    int status = 0;
    bool ended = false;
    auto reap = [&] {
        if (!ended && waitpid(child, &status, WNOHANG) == child)
            ended = true;
        return ended;
    };
    // A load that ends within a moment (most do) is waited for without an event loop, so
    // nothing of the program runs in the middle of it; after that moment the program's
    // windows paint again and the progress window offers "Прервать". Without windows the
    // wait is the whole time limit.
    auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance());
    QElapsedTimer clock;
    clock.start();
    const int firstWait = gui != nullptr ? std::min(limits.ProgressAfterMs, limits.TimeMs) : limits.TimeMs;
    while (!reap() && clock.elapsed() < firstWait) {
        pollfd end{pidfd.Get(), POLLIN, 0};
        const int left = int(std::max<qint64>(1, firstWait - clock.elapsed()));
        if (pidfd.Get() < 0 || poll(&end, 1, left) < 0)
            usleep(useconds_t(std::min(left, 10)) * 1000);
    }
    if (!reap() && (gui == nullptr || clock.elapsed() >= limits.TimeMs)) {
        running.TimedOut = running.Stopped = true;
        kill(-child, SIGKILL);
    }
    if (!reap() && !running.Stopped) {
        QEventLoop loop;
        running.Loop = &loop;
        std::unique_ptr<QSocketNotifier> end;
        QTimer pollTimer; // where there is no pidfd
        if (pidfd.Get() >= 0) {
            end = std::make_unique<QSocketNotifier>(pidfd.Get(), QSocketNotifier::Read);
            QObject::connect(end.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        } else {
            QObject::connect(&pollTimer, &QTimer::timeout, &loop, [&] {
                if (reap())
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
                kill(-child, SIGKILL);
            }
        });
        deadline.start(int(std::max<qint64>(1, limits.TimeMs - clock.elapsed())));
        std::unique_ptr<TPictureMessage> window;
        // From the start: closing a window during the load stops it.
        std::unique_ptr<OnlyProgressInput> filter;
        if (gui != nullptr) {
            filter = std::make_unique<OnlyProgressInput>();
            QCoreApplication::instance()->installEventFilter(filter.get());
        }
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QObject::connect(&later, &QTimer::timeout, &loop, &QEventLoop::quit);
        while (!reap()) {
            if (!window && gui != nullptr && clock.elapsed() >= limits.ProgressAfterMs && !running.Stopped) {
                // A load that takes its time: the progress window, whose button stops it.
                window = std::make_unique<TPictureMessage>();
                window->SetStoppable(true);
                QObject::connect(window->BtnStop, &QPushButton::clicked, [] { StopPictureDecoding(); });
                window->SetText(QStringLiteral("Чтение рисунка"));
                window->SetPosition(0);
                filter->SetWindow(window.get());
                window->Show();
                window->ProcessMessages();
                QApplication::setOverrideCursor(Qt::BusyCursor);
            } else if (!window && gui != nullptr && !running.Stopped) {
                later.start(int(std::max<qint64>(1, limits.ProgressAfterMs - clock.elapsed())));
            }
            if (reap())
                break;
            loop.exec(window ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        }
        filter.reset();
        if (window) {
            QApplication::restoreOverrideCursor();
            window->Hide();
        }
    }
    if (!ended && waitpid(child, &status, 0) == child)
        ended = true;
    Running = outer;
    // Whatever the helper may have started goes with it (its group outlives it while
    // any of them is left, so the number names no one else).
    kill(-child, SIGKILL);

    if (running.TimedOut) {
        Reason = QStringLiteral("рисунок не прочитан за %1 с").arg(QString::fromStdString(FormatGeneral(limits.TimeMs / 1000.0L)));
        return false;
    }
    if (running.Stopped) {
        Reason = QStringLiteral("чтение рисунка прервано");
        return false;
    }
    if (WIFSIGNALED(status)) {
        Reason = QStringLiteral("программа чтения рисунков завершилась аварийно: ") + SignalText(WTERMSIG(status));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Reason = WIFEXITED(status) && WEXITSTATUS(status) == 127
                     ? QStringLiteral("не удается запустить ") + host
                     : QStringLiteral("программа чтения рисунков завершилась с кодом ") + QString::number(WEXITSTATUS(status));
        return false;
    }
    return TakeAnswer(mine.Get(), Picture, Reason);
}

} // namespace druvik

#include "HelperClient.h"

#include "files/SystemError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace druvik {

namespace {

QString PathOverride;

// How much lower a helper runs than the program.
constexpr int NiceStep = 10;
// bubblewrap, from the distribution.
constexpr char Bubblewrap[] = "/usr/bin/bwrap";
// How long the sandbox may take to come up, and the namespace to go.
constexpr int SandboxStartMs = 10000;
constexpr int SandboxEndMs = 5000;

// Set once a sandbox could not be made: later helpers start without trying again.
bool SandboxRefused = false;

int OpenPidFd(pid_t Pid)
{
    return int(syscall(SYS_pidfd_open, Pid, 0));
}

// The out-of-memory kills of the system so far (/proc/vmstat, oom_kill).
uint64_t OomKills()
{
    QFile vmstat(QStringLiteral("/proc/vmstat"));
    if (!vmstat.open(QIODevice::ReadOnly))
        return 0;
    // A bounded read: the file is a few kilobytes.
    const QByteArray text = vmstat.read(1 << 16);
    const qsizetype at = text.indexOf("\noom_kill ");
    if (at < 0)
        return 0;
    return text.mid(at + 10, text.indexOf('\n', at + 10) - at - 10).toULongLong();
}

bool PollReadable(int Fd, int Ms)
{
    pollfd p{Fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&p, 1, Ms);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

// The "child-pid" of bwrap's first status line on Fd, or 0 when bwrap ended without
// one (the sandbox was refused). At most a line of a few hundred bytes is read.
pid_t SandboxChild(int Fd)
{
    char line[512];
    size_t used = 0;
    while (used < sizeof line - 1 && std::memchr(line, '}', used) == nullptr) {
        if (!PollReadable(Fd, SandboxStartMs))
            return 0;
        const ssize_t n = read(Fd, line + used, sizeof line - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        used += size_t(n);
    }
    line[used] = 0;
    const char* at = std::strstr(line, "\"child-pid\":");
    if (at == nullptr)
        return 0;
    const long pid = std::strtol(at + 12, nullptr, 10);
    return pid > 1 && pid <= INT32_MAX ? pid_t(pid) : 0;
}

void AddExisting(std::vector<QByteArray>& Args, const char* Option, const QByteArray& Path)
{
    if (!Path.isEmpty() && Path != "/" && QFileInfo(QFile::decodeName(Path)).isDir())
        Args.insert(Args.end(), {Option, Path});
}

// bwrap's arguments before the helper's own.
std::vector<QByteArray> SandboxArguments(HelperRoom Room, int StatusFd)
{
    // A user namespace always: without one bwrap needs privileges to make the others.
    std::vector<QByteArray> a{Bubblewrap, "--unshare-user", "--die-with-parent", "--new-session", "--json-status-fd",
                              QByteArray::number(StatusFd)};
    if (Room == HelperRoom::User) {
        // The user's files and network as outside; only the processes are its own.
        a.insert(a.end(), {"--unshare-pid", "--bind", "/", "/", "--dev-bind", "/dev", "/dev", "--proc", "/proc"});
        return a;
    }
    a.insert(a.end(), {"--unshare-all", "--cap-drop", "ALL", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"});
    // No home, no session bus or display sockets (a socket file can be reached on a
    // read-only file system); nothing written anywhere.
    const QByteArray home = qgetenv("HOME");
    AddExisting(a, "--tmpfs", home);
    if (!home.isEmpty() && home != "/" && QFileInfo(QFile::decodeName(home)).isDir())
        a.insert(a.end(), {"--remount-ro", home});
    AddExisting(a, "--tmpfs", "/run/user/" + QByteArray::number(getuid()));
    AddExisting(a, "--tmpfs", "/tmp/.X11-unix");
    AddExisting(a, "--tmpfs", "/run/dbus");
    return a;
}

// Between fork and exec: only calls that are safe there. The nice value, the
// scheduling policy, the out-of-memory weight and the limits are inherited by bwrap
// and the helper alike.
[[noreturn]] void RunChild(pid_t Parent, char* const* Argv, const std::vector<int>& Inherited, int StatusFd,
                           int Output, int DevNull, const rlimit* AddressSpace)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Parent)
        _exit(127);
    setsid();
    // The program is not dumpable; its helper's /proc files are its own again.
    prctl(PR_SET_DUMPABLE, 1);
    const int oom = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (oom >= 0) {
        [[maybe_unused]] const ssize_t n = write(oom, "1000", 4);
        close(oom);
    }
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, 0, std::min(now + NiceStep, 19));
    const rlimit noRaise{0, 0};
    setrlimit(RLIMIT_NICE, &noRaise);
    const sched_param batch{};
    sched_setscheduler(0, SCHED_BATCH, &batch);
    if (AddressSpace != nullptr)
        setrlimit(RLIMIT_AS, AddressSpace);
    if (DevNull >= 0)
        dup2(DevNull, 0);
    if (Output >= 0)
        dup2(Output, 1);
    for (int fd : Inherited)
        if (fd > 2)
            fcntl(fd, F_SETFD, 0);
    if (StatusFd >= 0)
        fcntl(StatusFd, F_SETFD, 0);
    execv(Argv[0], Argv);
    _exit(127);
}

} // namespace

QString HelperPath()
{
    if (!PathOverride.isEmpty())
        return PathOverride;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(HelperName);
}

void SetHelperPath(const QString& Path) { PathOverride = Path; }

bool HelperExecutable(const QString& Path)
{
    const QFileInfo info(Path);
    return info.isFile() && info.isExecutable();
}

QString SignalText(int Signal)
{
    QString text = QStringLiteral("сигнал ") + QString::number(Signal);
    if (const char* abbrev = sigabbrev_np(Signal))
        text += QStringLiteral(" (SIG") + QLatin1String(abbrev) + QLatin1Char(')');
    return text;
}

bool HelperProcess::SandboxWorks()
{
    if (SandboxRefused || qgetenv("DRUVIK_NO_SANDBOX") == "1")
        return false;
    return access(Bubblewrap, X_OK) == 0;
}

HelperProcess::~HelperProcess()
{
    Finish();
    Reset();
}

void HelperProcess::Reset()
{
    for (int* fd : {&FPidFd, &FNamespaceInit, &FStatusPipe})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    FPid = FGroup = 0;
    FSandboxed = FReaped = FKilled = FUnsettled = false;
    FEnd = {};
}

bool HelperProcess::Start(const HelperStart& Start, QString& Error)
{
    Finish();
    Reset();
    FOomKills = OomKills();
    if (SandboxWorks()) {
        if (Launch(Start, true, Error))
            return true;
        if (!Error.isEmpty())
            return false;
        // bwrap ended without a sandbox: user namespaces are refused here.
        SandboxRefused = true;
    }
    return Launch(Start, false, Error);
}

bool HelperProcess::Launch(const HelperStart& Start, bool Sandbox, QString& Error)
{
    Error.clear();
    int status[2] = {-1, -1};
    if (Sandbox && pipe2(status, O_CLOEXEC) != 0) {
        Error = SystemErrorText(errno);
        return false;
    }
    // Everything the child needs is made before the fork.
    std::vector<QByteArray> args;
    if (Sandbox)
        args = SandboxArguments(Start.Room, status[1]);
    if (Sandbox)
        args.push_back("--");
    args.push_back(QFile::encodeName(Start.Program));
    const QByteArray parent = Sandbox ? QByteArray("1") : QByteArray::number(qint64(getpid()));
    for (const QByteArray& a : Start.Arguments)
        args.push_back(a == HelperParentArgument ? parent : a);
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const rlimit limit{rlim_t(Start.AddressSpace), rlim_t(Start.AddressSpace)};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // (A sanitizer's shadow memory takes terabytes of address space.)
    const rlimit* addressSpace = nullptr;
    (void)limit;
#else
    const rlimit* addressSpace = Start.AddressSpace > 0 ? &limit : nullptr;
#endif
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0)
        RunChild(self, argv.data(), Start.Inherited, status[1], Start.Output, devNull, addressSpace);
    const int forkError = errno;
    if (devNull >= 0)
        close(devNull);
    if (status[1] >= 0)
        close(status[1]);
    if (child < 0) {
        if (status[0] >= 0)
            close(status[0]);
        Error = SystemErrorText(forkError);
        return false;
    }
    FPid = child;
    FGroup = child;
    // (The child makes its own session: a setpgid here could make it a group leader
    // first, which setsid refuses.)
    FPidFd = OpenPidFd(child);
    FSandboxed = Sandbox;
    if (!Sandbox)
        return true;
    FStatusPipe = status[0];
    if (Start.Background) {
        FUnsettled = true;
        return true;
    }
    if (!Settle()) {
        Reset();
        return false;
    }
    return true;
}

bool HelperProcess::Settle()
{
    if (!FUnsettled)
        return FPid > 0;
    FUnsettled = false;
    const pid_t inner = SandboxChild(FStatusPipe);
    if (inner <= 0) {
        // No sandbox came up: bwrap (or the exec of it) failed before the helper ran.
        Kill();
        Finish();
        return false;
    }
    // The inner process is bwrap's child: while bwrap runs, the id is still that process's.
    // Once bwrap has ended (a helper kept ready that was killed) the namespace has gone
    // with it, and the id may be another's.
    const int init = OpenPidFd(inner);
    if (Ended()) {
        if (init >= 0)
            close(init);
        return true;
    }
    FNamespaceInit = init;
    return true;
}

bool HelperProcess::Ended()
{
    if (FPid <= 0 || FReaped)
        return true;
    int status = 0;
    const pid_t r = waitpid(FPid, &status, WNOHANG);
    if (r != FPid)
        return r < 0 && errno == ECHILD;
    FReaped = true;
    FEnd = {};
    if (WIFSIGNALED(status)) {
        FEnd.Signaled = true;
        FEnd.Signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        FEnd.ExitCode = WEXITSTATUS(status);
        // bwrap gives a helper's signal as 128 + its number, as a shell does.
        if (FSandboxed && FEnd.ExitCode > 128 && FEnd.ExitCode < 128 + 65) {
            FEnd.Signaled = true;
            FEnd.Signal = FEnd.ExitCode - 128;
        }
    }
    FEnd.OutOfMemory = FEnd.Signaled && FEnd.Signal == SIGKILL && !FKilled && OomKills() > FOomKills;
    return true;
}

bool HelperProcess::WaitEnded(int Ms)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!Ended()) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (Ms >= 0 && spent >= Ms)
            return false;
        const int wait = Ms < 0 ? 1000 : int(std::min<int64_t>(Ms - spent, 1000));
        if (FPidFd < 0 || !PollReadable(FPidFd, wait))
            if (FPidFd < 0)
                usleep(useconds_t(std::min(wait, 10)) * 1000);
    }
    return true;
}

void HelperProcess::Kill()
{
    if (FPid <= 0)
        return;
    FKilled = FKilled || !FReaped;
    if (FNamespaceInit >= 0)
        syscall(SYS_pidfd_send_signal, FNamespaceInit, SIGKILL, nullptr, 0);
    // The group outlives its leader while any of its processes runs, so this also ends
    // what a helper that has ended left behind.
    if (FGroup > 0)
        kill(-FGroup, SIGKILL);
    if (!FReaped)
        kill(FPid, SIGKILL);
}

void HelperProcess::Finish()
{
    if (FPid <= 0)
        return;
    // The namespace known first, so that its end is waited for.
    if (FUnsettled)
        Settle();
    if (FPid <= 0)
        return;
    Kill();
    if (!FReaped) {
        int status = 0;
        // Keeps the end as it was when the helper had ended by itself.
        if (!Ended() && waitpid(FPid, &status, 0) == FPid) {
            FReaped = true;
            FEnd.Signaled = WIFSIGNALED(status);
            FEnd.Signal = FEnd.Signaled ? WTERMSIG(status) : 0;
            FEnd.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        }
    }
    // The namespace is gone once its first process is: the kernel ends every other
    // process of it first.
    if (FNamespaceInit >= 0) {
        PollReadable(FNamespaceInit, SandboxEndMs);
        close(FNamespaceInit);
        FNamespaceInit = -1;
    }
    FReaped = true;
    FPid = 0;
}

void ProtectProgramProcess()
{
    if (qgetenv("DRUVIK_CORE_DUMPS") != "1")
        prctl(PR_SET_DUMPABLE, 0);
}

} // namespace druvik

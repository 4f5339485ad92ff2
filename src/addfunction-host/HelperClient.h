#pragma once
// The programs' side of every helper process: the user-function host and the picture
// decoder (druvik2-addfunction), and the viewer's reader of the library. One way to
// start, limit, wait for and end them all.
//
// A helper starts inside a sandbox of bubblewrap (bwrap) when the system allows it: a
// private pid namespace with a fresh /proc, a session of its own, ended with the
// program. A signal the helper sends, to -1 or to any process id, reaches only its own
// processes, and whatever it started ends with it, escaped from its group or not. The
// decoder's room also has no network and a read-only file system with the user's home
// hidden. Where user namespaces (and so bwrap) are refused, or DRUVIK_NO_SANDBOX is set
// to 1, the helper starts as before: in a session and process group of its own, which
// its watcher (HostGuard.h) ends with the program.
//
// Either way the helper runs with nice 10, SCHED_BATCH (no way back up), oom_score_adj
// 1000 (the out-of-memory killer takes it first) and its input from /dev/null.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace druvik {

// The helper program's file name, beside the program's executable.
inline constexpr char HelperName[] = "druvik2-addfunction";

// druvik2-addfunction beside the program, unless another was set (tests; an empty Path
// brings back the one beside the program).
QString HelperPath();
void SetHelperPath(const QString& Path);
// Whether Path is a file that may be executed.
bool HelperExecutable(const QString& Path);

// "сигнал 11 (SIGSEGV)".
QString SignalText(int Signal);

// What a sandboxed helper may reach.
enum class HelperRoom {
    User,    // the user's files and network, as any program of the user (plug-in libraries)
    Decoder, // nothing to write, no network, no home folder, no session sockets
};

// The argument that the client replaces by the process id of the helper's parent as the
// helper sees it: 1 in the sandbox (its first process), else this program's own.
inline constexpr char HelperParentArgument[] = "\x01parent";

struct HelperStart {
    QString Program;                 // absolute path
    std::vector<QByteArray> Arguments; // HelperParentArgument stands for the parent
    std::vector<int> Inherited;      // descriptors the helper gets under the same numbers
    HelperRoom Room = HelperRoom::User;
    int64_t AddressSpace = 0;        // bytes; 0 for no limit
    int Output = -1;                 // the helper's standard output, or -1 for the program's
    // Start returns once the helper is forked, not waiting for the sandbox to come up
    // (a helper kept ready): Settle waits for it later.
    bool Background = false;
};

// How a helper ended.
struct HelperEnd {
    bool Signaled = false; // ended by a signal
    int Signal = 0;
    int ExitCode = 0;
    bool OutOfMemory = false; // a SIGKILL that the out-of-memory killer sent meanwhile
};

class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts the helper; false with Error (the system's reason, in Russian) when it
    // cannot be started at all.
    bool Start(const HelperStart& Start, QString& Error);

    // For a helper started in the background: waits until its sandbox is up; false when
    // none came up (the helper has then ended). True at once for any other helper.
    bool Settle();

    // Whether it runs in the sandbox.
    bool Sandboxed() const { return FSandboxed; }
    // A descriptor that turns readable when the helper has ended (its pidfd), or -1.
    int EndDescriptor() const { return FPidFd; }
    pid_t Pid() const { return FPid; }

    // Whether it has ended, without waiting; waiting at most Ms (-1: for good).
    bool Ended();
    bool WaitEnded(int Ms);
    // Kills the helper and everything it started; does not wait.
    void Kill();
    // Kills, waits for the helper and, as far as can be seen, for everything it
    // started (the whole namespace in the sandbox); safe to call again.
    void Finish();
    HelperEnd End() const { return FEnd; }

    // Whether helpers start in the sandbox (false where it is refused or switched off).
    static bool SandboxWorks();

private:
    bool Launch(const HelperStart& Start, bool Sandbox, QString& Error);
    void Reset();

    pid_t FPid = 0;
    int FPidFd = -1;
    pid_t FGroup = 0;       // the process group to end (fallback)
    int FNamespaceInit = -1; // pidfd of the sandbox's first process (bwrap's inner one)
    bool FSandboxed = false;
    bool FReaped = false;
    bool FKilled = false;
    int FStatusPipe = -1;   // bwrap's status (kept open: it writes once more at its end)
    bool FUnsettled = false; // started in the background, its sandbox's first line not read yet
    uint64_t FOomKills = 0;
    HelperEnd FEnd;
};

// Makes this program a process that no other process of the user may trace, read or
// write (PR_SET_DUMPABLE 0), unless DRUVIK_CORE_DUMPS is 1; no core dump then either.
void ProtectProgramProcess();

} // namespace druvik

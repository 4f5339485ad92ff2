#include "HostGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>

namespace druvik {

namespace {

// How long the helper waits for its watcher to be ready.
constexpr int WatcherReadyMs = 10000;

int OpenPidFd(pid_t Pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, Pid, 0));
#else
    (void)Pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool Refuse(const char* what)
{
    std::fprintf(stderr, "druvik2-addfunction: %s (errno %d)\n", what, errno);
    return false;
}

// Closes every descriptor from First on but Keep1 and Keep2.
void CloseAllBut(int First, int Keep1, int Keep2)
{
    const int lo = std::min(Keep1, Keep2), hi = std::max(Keep1, Keep2);
    auto range = [](int from, int to) {
        if (from <= to)
            close_range(unsigned(from), unsigned(to), 0);
    };
    if (lo < 0) {
        range(std::max(First, hi + 1), int(~0U >> 1));
        if (hi >= First)
            range(First, hi - 1);
        return;
    }
    range(First, lo - 1);
    range(std::max(First, lo + 1), hi - 1);
    range(std::max(First, hi + 1), int(~0U >> 1));
}

// The kernel's own struct sigaction, for the raw call: glibc's sigaction refuses the two
// real-time signals it keeps for its threads (32 and 33), which would still end the watcher.
struct KernelSigaction {
    void (*Handler)(int);
    unsigned long Flags;
    void (*Restorer)();
    uint64_t Mask;
};

// The watcher: nothing but waiting, then the group's end. Program and Helper are pidfds
// (or -1 when the system has none: then it looks every 100 ms). It tells the helper on
// Ready once no signal of the helper's group can reach it any more.
[[noreturn]] void Watch(pid_t Parent, pid_t Helper, int Program, int HelperFd, int Ready)
{
    // Out of the helper's group and session: what the outside code sends to its group
    // (kill(0, SIGSTOP) included) does not reach the watcher, and as a session leader its
    // group cannot be changed by the helper; other signals it ignores, all of them.
    setsid();
    for (int s = 1; s <= 64; ++s)
        if (s != SIGKILL && s != SIGSTOP && s != SIGCHLD) {
            const KernelSigaction ignore{SIG_IGN, 0, nullptr, 0};
            syscall(SYS_rt_sigaction, s, &ignore, nullptr, sizeof(uint64_t));
        }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Not to be traced or written by the library's code (same user).
    prctl(PR_SET_DUMPABLE, 0);
    [[maybe_unused]] const ssize_t told = write(Ready, "r", 1);
    // Holds nothing of the helper's: no shared memory descriptor, no pipe of a caller
    // that waits for its end of file.
    CloseAllBut(3, Program, HelperFd);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2)
            close(null);
    }
    for (;;) {
        if (Program >= 0 && HelperFd >= 0) {
            pollfd fds[2] = {{Program, POLLIN, 0}, {HelperFd, POLLIN, 0}};
            const int ready = poll(fds, 2, -1);
            if (ready > 0 || (ready < 0 && errno != EINTR))
                break;
        } else {
            usleep(100 * 1000);
            if (getppid() != Helper || (kill(Parent, 0) != 0 && errno == ESRCH))
                break;
        }
    }
    kill(-Helper, SIGKILL); // the helper leads its group for good (a session leader)
    _exit(0);
}

} // namespace

bool GuardHostProcess(pid_t Parent)
{
    // In the program's sandbox: the first process of a pid namespace of its own is the
    // parent, and everything of the namespace ends with it, and it with the program.
    if (Parent == 1) {
        if (getpid() != 2 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != 1) {
            std::fprintf(stderr, "druvik2-addfunction: not started in a sandbox of its own\n");
            return false;
        }
        // A session of its own there too: a signal to its group (kill(0, ...)) reaches
        // only the helper and what it started, not bwrap outside.
        if (getsid(0) != getpid() && setsid() < 0)
            return Refuse("cannot start a session of its own");
        return true;
    }
    // A session of its own: neither this process nor anything of its group can then join
    // the program's group; a helper that already leads one keeps it.
    if (getsid(0) != getpid() && setsid() < 0)
        return Refuse("cannot start a session of its own");
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != Parent) {
        std::fprintf(stderr, "druvik2-addfunction: process %d is not the parent\n", int(Parent));
        return false;
    }

    const pid_t self = getpid();
    const int program = OpenPidFd(Parent);
    // The pidfd may have caught another process of the number if the program has gone.
    if (program >= 0 && getppid() != Parent) {
        close(program);
        std::fprintf(stderr, "druvik2-addfunction: process %d is not the parent\n", int(Parent));
        return false;
    }
    const int helper = program >= 0 ? OpenPidFd(self) : -1;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return Refuse("cannot start its watcher");
    const pid_t watcher = fork();
    if (watcher < 0)
        return Refuse("cannot start its watcher");
    if (watcher == 0) {
        close(ready[0]);
        if (helper < 0 && program >= 0)
            close(program);
        Watch(Parent, self, helper >= 0 ? program : -1, helper, ready[1]);
    }
    close(ready[1]);
    if (program >= 0)
        close(program);
    if (helper >= 0)
        close(helper);
    // Nothing of the outside code runs before the watcher is out of reach of the group.
    pollfd p{ready[0], POLLIN, 0};
    char byte = 0;
    const bool watching = poll(&p, 1, WatcherReadyMs) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!watching) {
        kill(watcher, SIGKILL);
        errno = ETIMEDOUT;
        return Refuse("its watcher did not start");
    }
    return true;
}

} // namespace druvik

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
#include <cstdio>

namespace druvik {

namespace {

// How much lower the helper runs than the program.
constexpr int NiceStep = 10;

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

// The watcher: nothing but waiting, then the group's end. Program and Helper are pidfds
// (or -1 when the system has none: then it looks every 100 ms).
[[noreturn]] void Watch(pid_t Parent, pid_t Helper, int Program, int HelperFd)
{
    // Out of the helper's group and session: what the outside code sends to its group
    // (kill(0, SIGSTOP) included) does not reach the watcher, and as a session leader its
    // group cannot be changed by the helper; other signals it ignores.
    setsid();
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP && s != SIGCHLD)
            signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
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
    // A session of its own: neither this process nor anything of its group can then join
    // the program's group; a helper that already leads one keeps it.
    if (getsid(0) != getpid() && setsid() < 0)
        return Refuse("cannot start a session of its own");
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != Parent) {
        std::fprintf(stderr, "druvik2-addfunction: process %d is not the parent\n", int(Parent));
        return false;
    }
    // Lower, for good: without a higher nice limit no thread gets back up.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, 0, std::min(now + NiceStep, 19));
    const rlimit noRaise{0, 0};
    setrlimit(RLIMIT_NICE, &noRaise);
    const sched_param batch{};
    sched_setscheduler(0, SCHED_BATCH, &batch);

    const pid_t self = getpid();
    const int program = OpenPidFd(Parent);
    // The pidfd may have caught another process of the number if the program has gone.
    if (program >= 0 && getppid() != Parent) {
        close(program);
        std::fprintf(stderr, "druvik2-addfunction: process %d is not the parent\n", int(Parent));
        return false;
    }
    const int helper = program >= 0 ? OpenPidFd(self) : -1;
    const pid_t watcher = fork();
    if (watcher < 0)
        return Refuse("cannot start its watcher");
    if (watcher == 0) {
        if (helper < 0 && program >= 0)
            close(program);
        Watch(Parent, self, helper >= 0 ? program : -1, helper);
    }
    if (program >= 0)
        close(program);
    if (helper >= 0)
        close(helper);
    return true;
}

} // namespace druvik

#pragma once
// How the programs start druvik2-addfunction and end it with everything it started: the
// helper gets a session, and so a process group, of its own before its code runs (the
// helper makes sure of it again, see HostGuard.h), and is ended by signalling that group.
#include <QProcess>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace druvik {

// Readies Process to start a helper in a session of its own that inherits the
// descriptors Inherited (at most four; the program opens its descriptors close-on-exec).
inline void PrepareHostProcess(QProcess& Process, std::initializer_list<int> Inherited)
{
    std::array<int, 4> fds{-1, -1, -1, -1};
    std::copy_n(Inherited.begin(), std::min<size_t>(Inherited.size(), fds.size()), fds.begin());
    // Between fork and exec: only calls that are safe there.
    Process.setChildProcessModifier([fds] {
        setsid();
        for (int fd : fds)
            if (fd >= 0)
                fcntl(fd, F_SETFD, 0);
    });
}

// Kills the helper of process id Pid (taken when it started: QProcess forgets it once the
// helper has ended) and every process still in its group; nothing for Pid 0. The group
// outlives its leader while any of its processes runs, so this also ends what a helper
// that has ended left behind.
inline void EndHostGroup(qint64 Pid)
{
    if (Pid <= 0)
        return;
    kill(-pid_t(Pid), SIGKILL);
    kill(pid_t(Pid), SIGKILL);
}

} // namespace druvik

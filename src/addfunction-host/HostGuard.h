#pragma once
// What every mode of druvik2-addfunction does first, before any outside code (a plug-in
// library, a picture library) runs in it, so that whatever that code does, nothing it
// starts outlives the program or the helper, and the program keeps the processor.
#include <sys/types.h>

namespace druvik {

// Readies this helper process, started by the program with process id Parent. In the
// program's sandbox (HelperClient.h) Parent is 1, the first process of the helper's own
// pid namespace: then the helper is only made sure of it and killed with that process,
// which ends the whole namespace. Else (the fallback where the system refuses sandboxes):
// - a session and so a process group of its own (the program normally makes it so
//   before the helper's code runs, see HelperClient.h); a signal sent to the helper's group
//   (kill(0, ...)) never reaches the program, and a process of the group cannot join the
//   program's group;
// - killed when the program ends (PR_SET_PDEATHSIG), and refused when the program is no
//   longer its parent;
// - a watcher process, forked now, which runs nothing of the outside code: it waits for
//   the program or this helper to end, however they end, and then kills the helper's
//   whole group. It is out of the group's reach (its own session, every signal ignored
//   but SIGKILL and SIGSTOP, not traceable) before this returns. A library cannot take
//   this away by clearing its PR_SET_PDEATHSIG or by exec; only a process that leaves the
//   group itself (setsid, setpgid) escapes it, or one that finds the watcher and kills it.
// Call it single-threaded, first thing in main. False, with the reason on stderr, when
// the helper must not run (the program is gone, the watcher cannot be started).
bool GuardHostProcess(pid_t Parent);

} // namespace druvik

#pragma once
// What the tests see of the helper processes this test program started: in the sandbox a
// helper is a grandchild (under bwrap), its process ids inside are its own; in the
// fallback it is a child, with the ids of the system.
#include "addfunction-host/HelperClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

namespace druvik::test {

struct ProcessEntry {
    qint64 Parent = 0;
    QByteArray Name;
    char State = 0;
};

// Every process of /proc with its parent, its name and its state.
inline QHash<qint64, ProcessEntry> Processes()
{
    QHash<qint64, ProcessEntry> all;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 2)
            continue;
        all.insert(id, {fields[1].toLongLong(), line.mid(open + 1, close - open - 1), fields[0].isEmpty() ? char(0) : fields[0][0]});
    }
    return all;
}

// The live processes (not zombies) that descend from this one.
inline QList<qint64> Descendants()
{
    const QHash<qint64, ProcessEntry> all = Processes();
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> found;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it.value().State == 'Z')
            continue;
        for (qint64 up = it.value().Parent, steps = 0; up > 1 && steps < 64; up = all.value(up).Parent, ++steps)
            if (up == self) {
                found << it.key();
                break;
            }
    }
    return found;
}

// The helpers this program started that are still there: the topmost processes of the
// helper program among its descendants (their watchers and children not counted). With
// WaitMs, waits that long at most for one to show (a sandbox takes its moment to start).
inline QList<qint64> HelperChildren(int WaitMs = 0)
{
    QDeadlineTimer deadline(WaitMs);
    for (;;) {
        const QHash<qint64, ProcessEntry> all = Processes();
        QList<qint64> helpers;
        for (qint64 pid : Descendants())
            if (all.value(pid).Name.startsWith("druvik2-addfunc") &&
                !all.value(all.value(pid).Parent).Name.startsWith("druvik2-addfunc"))
                helpers << pid;
        if (!helpers.isEmpty() || deadline.hasExpired())
            return helpers;
        QThread::msleep(10);
    }
}

// Whether nothing a helper started is left within Ms: in the sandbox no process at all
// descends from this program any more; in the fallback each of Pids (as the library saw
// them) has ended.
inline bool NothingLeftOfTheHelpers(const QList<qint64>& Pids, int Ms = 5000)
{
    QDeadlineTimer deadline(Ms);
    for (;;) {
        bool left = false;
        if (HelperProcess::SandboxWorks()) {
            left = !Descendants().isEmpty();
        } else {
            const QHash<qint64, ProcessEntry> all = Processes();
            for (qint64 pid : Pids)
                left = left || (all.contains(pid) && all.value(pid).State != 'Z');
        }
        if (!left)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// A helper started meanwhile without a sanitizer's own handling of SIGSEGV and SIGABRT, so
// that library code that crashes ends it by the signal as in a build without one (a build
// without a sanitizer ignores the variable).
class HelperKeepsItsSignals {
public:
    HelperKeepsItsSignals() : FSaved(qgetenv("ASAN_OPTIONS")), FWasSet(qEnvironmentVariableIsSet("ASAN_OPTIONS"))
    {
        qputenv("ASAN_OPTIONS", FSaved + (FSaved.isEmpty() ? "" : ":") + "handle_segv=0:handle_abort=0");
    }
    ~HelperKeepsItsSignals()
    {
        if (FWasSet)
            qputenv("ASAN_OPTIONS", FSaved);
        else
            qunsetenv("ASAN_OPTIONS");
    }
    HelperKeepsItsSignals(const HelperKeepsItsSignals&) = delete;
    HelperKeepsItsSignals& operator=(const HelperKeepsItsSignals&) = delete;

private:
    QByteArray FSaved;
    bool FWasSet;
};

} // namespace druvik::test

/*
 * Builds a private file system for a test. The constructors prepare a source and hand it to Mount:
 * a tmpfs needs nothing, while an ext2 needs an image made by mkfs.ext2 and attached to a free
 * loop device. Mount forks a child that enters a new mount namespace and mounts the source over
 * FBase. The child reports its errno through one pipe, then blocks on a second pipe until the
 * destructor closes that pipe's write end and reaps the child. The parent reaches the mount
 * through /proc/<child>/root, so Path and Fill work only after a successful Mount and until
 * destruction.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace druvik::test {

SmallFileSystem::SmallFileSystem(const char* TmpfsOptions)
{
    Mount("tmpfs", "tmpfs", TmpfsOptions);
}

SmallFileSystem::SmallFileSystem(Ext2 Image)
{
    SmallFileSystem& fs = *this;
    const int Kib = Image.Kib;
    if (geteuid() != 0) {
        fs.FError = "an ext2 image is mounted only by root";
        return;
    }
    // The image lies in the folder that the file system is mounted on, hidden under it.
    const QString image = QDir(fs.FBase.path()).filePath(QStringLiteral(".image"));
    QProcess mkfs;
    mkfs.start(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                             QStringLiteral("0"), image, QString::number(Kib)});
    if (!mkfs.waitForFinished(30000) || mkfs.exitStatus() != QProcess::NormalExit || mkfs.exitCode() != 0) {
        fs.FError = "mkfs.ext2 cannot make an image here: " + mkfs.errorString().toStdString()
            + mkfs.readAllStandardError().toStdString();
        return;
    }
    // A loop device of its own, let go when the child's mount of it ends.
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    // LOOP_CTL_GET_FREE answers the number N of a free /dev/loopN. A failure leaves number at -1,
    // and the name built from it is then never opened.
    const int number = control < 0 ? -1 : ioctl(control, LOOP_CTL_GET_FREE);
    if (control >= 0)
        close(control);
    const std::string device = "/dev/loop" + std::to_string(number);
    const int loop = number < 0 ? -1 : open(device.c_str(), O_RDWR | O_CLOEXEC);
    const int file = open(QFile::encodeName(image).constData(), O_RDWR | O_CLOEXEC);
    loop_info64 info {};
    // LO_FLAGS_AUTOCLEAR detaches the device once its last user is gone. After close(loop) below,
    // the child's mount is what keeps it attached.
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    const bool attached = loop >= 0 && file >= 0 && ioctl(loop, LOOP_SET_FD, file) == 0;
    if (attached)
        ioctl(loop, LOOP_SET_STATUS64, &info);
    // errno is taken here because the close calls below may change it.
    const int error = errno;
    if (file >= 0)
        close(file);
    if (!attached) {
        if (loop >= 0)
            close(loop);
        fs.FError = std::string("no loop device here: ") + std::strerror(error);
        return;
    }
    fs.Mount(device.c_str(), "ext2", "");
    close(loop);
}

void SmallFileSystem::Mount(const char* Source, const char* Type, const char* Options)
{
    if (!FBase.isValid()) {
        FError = "no temporary folder";
        return;
    }
    const QByteArray point = QFile::encodeName(FBase.path());
    int status[2], hold[2];
    // status carries the child's error code back. The parent holds hold's write end open so the
    // child waits on it. Both pipes are close-on-exec.
    if (pipe2(status, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) {
        FError = "no pipe";
        return;
    }
    // Everything the child writes is made before it is forked: it only makes system calls.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const std::string uidMap = std::to_string(uid) + " " + std::to_string(uid) + " 1";
    const std::string gidMap = std::to_string(gid) + " " + std::to_string(gid) + " 1";
    FChild = fork();
    if (FChild == 0) {
        close(status[0]);
        // The child must drop its own copy of hold's write end, or its read below would never see
        // EOF.
        close(hold[1]);
        int error = 0;
        auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0)
                close(fd);
            return ok;
        };
        // As root, a mount namespace is enough. Otherwise a user namespace maps the caller's own
        // uid and gid to themselves, and the kernel accepts an unprivileged gid_map only after
        // setgroups is denied. A failed write may leave errno at 0, hence EPERM. / is made private
        // first so the new mount does not propagate back to the parent's namespace.
        if (uid == 0 ? unshare(CLONE_NEWNS) != 0
                     : unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny")
                           || !put("/proc/self/uid_map", uidMap) || !put("/proc/self/gid_map", gidMap))
            error = errno ? errno : EPERM;
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                 || mount(Source, point.constData(), Type, 0, Options) != 0)
            error = errno;
        // Exactly one int goes back, 0 on success. A short write ends the child with 1, and the
        // parent then sees ECHILD.
        if (write(status[1], &error, sizeof error) != ssize_t(sizeof error))
            _exit(1);
        char byte;
        // Blocks until the parent closes its end of hold (EOF); EINTR only restarts the wait.
        // _exit skips the exit handlers and destructors of this forked copy of the process.
        while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    // With status[1] closed here, a child that dies before writing gives a short read. That is
    // reported as ECHILD, the same as a failed fork.
    close(status[1]);
    close(hold[0]);
    FHold = hold[1];
    int error = ECHILD;
    if (FChild < 0 || read(status[0], &error, sizeof error) != ssize_t(sizeof error))
        error = ECHILD;
    close(status[0]);
    if (error != 0) {
        FError = std::string("cannot mount a ") + Type + " here: " + std::strerror(error);
        return;
    }
    // Example: child 4242 and FBase /tmp/abc give /proc/4242/root/tmp/abc, the folder as the
    // child's namespace sees it, with the mount on it.
    FRoot = QStringLiteral("/proc/%1/root%2").arg(FChild).arg(FBase.path());
    // Creating and removing a file proves the mount can be written from this process.
    QFile probe(Path(QStringLiteral("probe")));
    if (!probe.open(QIODevice::WriteOnly) || !probe.remove())
        FError = "the file system of the child cannot be reached: " + probe.errorString().toStdString();
    // ext2 keeps a folder of its own at its root.
    QDir(FRoot).rmdir(QStringLiteral("lost+found"));
}

SmallFileSystem::~SmallFileSystem()
{
    // Closing hold lets the child's read return so it exits, taking its namespace and the mount
    // with it. waitpid can only return after that, so this order is required.
    if (FHold >= 0)
        close(FHold);
    if (FChild > 0)
        waitpid(FChild, nullptr, 0);
}

QString SmallFileSystem::Path(const QString& name) const
{
    return QDir(FRoot).filePath(name);
}

void SmallFileSystem::Fill()
{
    // Unbuffered makes each write reach the file system, so the first refused write is where space
    // ran out. Whole pages take most of the room quickly; single bytes then take whatever is left
    // below a page.
    QFile filler(Path(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    while (filler.write(page) == page.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
}

} // namespace druvik::test

// The decoder kept ready takes one job on its socket, of exactly the form the program
// sends, and nothing else.
#include "DecodedPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace druvik {
namespace {

// ExitCode stays -1 when the helper did not exit normally, for example when a signal ended it;
// Answered is true only when a whole reply header was read.
struct Outcome {
    int ExitCode = -1;
    DecodedPictureHeader Reply{};
    bool Answered = false;
};

// Starts "picture-ready", sends Job with Fds (none when Send is false), and waits for the end.
Outcome RunJob(const QByteArray& Job, const std::vector<int>& Fds, bool Send = true)
{
    // SOCK_SEQPACKET delivers each sendmsg as one record, so the helper gets the job in one
    // message with its exact length. SOCK_CLOEXEC keeps both ends out of the exec, except the
    // child's end, which the child reopens to inheritance before it execs.
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/druvik2-addfunction"));
    const std::string socket = std::to_string(pair[1]), parent = std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0) {
        fcntl(pair[1], F_SETFD, 0);
        execl(program.constData(), program.constData(), "picture-ready", socket.c_str(), parent.c_str(), nullptr);
        // Reached only when execl fails: 127 is the code the test then sees in ExitCode.
        _exit(127);
    }
    close(pair[1]);
    if (Send) {
        iovec io{const_cast<char*>(Job.constData()), size_t(Job.size())};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        // Room for two descriptors, the most any case sends. msg_controllen is set from the actual
        // count, so a single descriptor takes only CMSG_SPACE(sizeof(int)).
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
        if (!Fds.empty()) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(sizeof(int) * Fds.size());
            cmsghdr* h = CMSG_FIRSTHDR(&message);
            h->cmsg_level = SOL_SOCKET;
            h->cmsg_type = SCM_RIGHTS;
            h->cmsg_len = CMSG_LEN(sizeof(int) * Fds.size());
            std::memcpy(CMSG_DATA(h), Fds.data(), sizeof(int) * Fds.size());
        }
        // MSG_NOSIGNAL makes a send to a helper that already closed its end fail with EPIPE,
        // instead of a SIGPIPE ending the test program.
        EXPECT_EQ(sendmsg(pair[0], &message, MSG_NOSIGNAL), Job.size());
    } else {
        // With no job sent, shutting down writing lets the helper read end of stream rather than
        // wait.
        shutdown(pair[0], SHUT_WR);
    }
    Outcome outcome;
    int status = 0;
    // The reply is read only after the helper has ended. MSG_DONTWAIT then returns at once when
    // the helper answered nothing, so a refused job never blocks the test.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A reply shorter than the header counts as no answer.
    outcome.Answered = recv(pair[0], &outcome.Reply, sizeof outcome.Reply, MSG_DONTWAIT) == ssize_t(sizeof outcome.Reply);
    close(pair[0]);
    return outcome;
}

// Every value, the last one included, is ended by a NUL. {"png", "5"} gives the six bytes "png\0"
// followed by "5\0". The "unended" case drops that final NUL with chopped(1).
QByteArray Fields(const std::vector<std::string>& Values)
{
    QByteArray job;
    for (const std::string& v : Values)
        job += QByteArray::fromStdString(v) + '\0';
    return job;
}

TEST(PictureJob, OneJobOfExactlyTheProgramsFormIsDecodedAndAnythingElseEndsTheHelper)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.png"));
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(image.save(path, "PNG"));
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    // The file's modification time is in nanoseconds, seconds * 1000000000 + nanoseconds: 2 s and
    // 5 ns give 2000000005.
    const std::string size = std::to_string(st.st_size), device = std::to_string(st.st_dev),
                      inode = std::to_string(st.st_ino),
                      modified = std::to_string(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    const QByteArray good = Fields({"png", size, device, inode, size, modified});

    const Outcome done = RunJob(good, {fd});
    EXPECT_EQ(done.ExitCode, 0);
    ASSERT_TRUE(done.Answered);
    EXPECT_EQ(done.Reply.Status, dpsDone);
    EXPECT_EQ(done.Reply.Width, 5);
    EXPECT_EQ(done.Reply.Height, 4);

    // A file other than the one of the job is decoded by no one: the answer says so.
    const Outcome other = RunJob(Fields({"png", size, device, inode, size, "1"}), {fd});
    EXPECT_EQ(other.ExitCode, 0);
    ASSERT_TRUE(other.Answered);
    EXPECT_EQ(other.Reply.Status, dpsFailed);

    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    struct Case {
        const char* what;
        QByteArray job;
        std::vector<int> fds;
        int code;
    };
    // Each malformed job ends the helper with code 64 and no reply. A valid job whose descriptor
    // is a pipe, not a file, ends it with 65. "seven fields" appends the two bytes "0\0".
    const Case cases[] = {
        {"five fields", Fields({"png", size, device, inode, size}), {fd}, 64},
        {"seven fields", good + QByteArray("0", 2), {fd}, 64},
        {"the last field unended", good.chopped(1), {fd}, 64},
        {"an unknown kind", Fields({"svg", size, device, inode, size, modified}), {fd}, 64},
        {"a number with a leading zero", Fields({"png", "0" + size, device, inode, size, modified}), {fd}, 64},
        {"a number with a sign", Fields({"png", "+" + size, device, inode, size, modified}), {fd}, 64},
        {"a number beyond 64 bits", Fields({"png", size, "18446744073709551616", inode, size, modified}), {fd}, 64},
        {"more to read than the file holds", Fields({"png", std::to_string(st.st_size + 1), device, inode, size, modified}), {fd}, 64},
        {"no descriptor", good, {}, 64},
        {"two descriptors", good, {fd, fd}, 64},
        {"longer than a job may be", good + QByteArray(int(DecodedPictureJobSize), 'x'), {fd}, 64},
        {"a pipe for the file", good, {pipeEnds[0]}, 65},
    };
    // A fresh helper runs for each case, all of them sharing the one file descriptor.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = RunJob(c.job, c.fds);
        EXPECT_EQ(o.ExitCode, c.code);
        EXPECT_FALSE(o.Answered);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    // The program let it go without a job: it ends quietly.
    const Outcome closed = RunJob({}, {}, false);
    EXPECT_EQ(closed.ExitCode, 0);
    EXPECT_FALSE(closed.Answered);
    // Closed only now, because every job above passes this same descriptor.
    close(fd);
}

} // namespace
} // namespace druvik

#pragma once
// One message with at most one descriptor (SCM_RIGHTS) over a SOCK_SEQPACKET socket: how
// Druvik2 and its picture decoder hand each other a job's file and a picture's memfd.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace druvik {

// Sends Size bytes of Data, with Fd when it is one; the bytes sent, or -1 with errno.
inline ssize_t SendWithDescriptor(int Socket, const void* Data, size_t Size, int Fd)
{
    iovec io{const_cast<void*>(Data), Size};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (Fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &Fd, sizeof(int));
    }
    ssize_t sent;
    do
        sent = sendmsg(Socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

// What ReceiveWithDescriptor took: the first descriptor that came along (closed on exec),
// how many came in all (every other one already closed), and whether the message or its
// descriptors were cut to the room given.
struct ReceivedMessage {
    ssize_t Size = -1; // recvmsg's result
    int Fd = -1;
    int Descriptors = 0;
    bool Cut = false;
};

inline ReceivedMessage ReceiveWithDescriptor(int Socket, void* Data, size_t Room, int Flags)
{
    iovec io{Data, Room};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ReceivedMessage r;
    do
        r.Size = recvmsg(Socket, &message, Flags | MSG_CMSG_CLOEXEC);
    while (r.Size < 0 && errno == EINTR);
    for (cmsghdr* h = r.Size >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; h != nullptr; h = CMSG_NXTHDR(&message, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS)
            continue;
        for (size_t i = 0; i < (h->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof(int));
            if (r.Descriptors++ == 0)
                r.Fd = fd;
            else
                close(fd);
        }
    }
    r.Cut = r.Size >= 0 && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    return r;
}

} // namespace druvik

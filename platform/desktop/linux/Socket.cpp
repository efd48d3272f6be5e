/*
 * Writes and reads whole records on a socket without ever blocking, with at most one file
 * descriptor beside the bytes. Sending returns 0 or an errno value; receiving returns a Received
 * that holds the size, the error and the file, and marks records that came cut or with unexpected
 * extras. Calls interrupted by a signal are repeated. A received file belongs to the caller.
 */
#include "linux/Socket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::desktop {

int SendRecord(int Fd, const iovec* Pieces, int Count, int File) {
    if (Count == 1 && File < 0) { // the plain call costs the kernel less
        // A full socket shows as EAGAIN instead of a wait, and a closed peer as EPIPE instead of a
        // SIGPIPE that could end the process.
        while (send(Fd, Pieces->iov_base, Pieces->iov_len, MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
            if (errno != EINTR) return errno;
        return 0;
    }
    msghdr Message{};
    Message.msg_iov = const_cast<iovec*>(Pieces);
    Message.msg_iovlen = size_t(Count);
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
    if (File >= 0) {
        Message.msg_control = Control;
        // Must be set before CMSG_FIRSTHDR, which gives null when the length has no room for a
        // header.
        Message.msg_controllen = sizeof Control;
        cmsghdr* Header = CMSG_FIRSTHDR(&Message);
        Header->cmsg_level = SOL_SOCKET;
        Header->cmsg_type = SCM_RIGHTS;
        Header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(Header), &File, sizeof File);
    }
    for (;;) {
        if (sendmsg(Fd, &Message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}

namespace {

// Takes every file that came along, so none leaks; a record is sound with at most one.
void CollectFiles(msghdr& Message, Received& Received) {
    for (cmsghdr* Header = CMSG_FIRSTHDR(&Message); Header;
         Header = CMSG_NXTHDR(&Message, Header)) {
        if (Header->cmsg_level != SOL_SOCKET || Header->cmsg_type != SCM_RIGHTS) {
            Received.Damaged = true;
            continue;
        }
        // The length covers header and descriptors: CMSG_LEN(8) less CMSG_LEN(0) is 8 bytes, so
        // two files. The first is kept, the second closed and the record marked damaged.
        size_t Files = (Header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t I = 0; I < Files; I++) {
            int File;
            std::memcpy(&File, CMSG_DATA(Header) + I * sizeof(int), sizeof File);
            if (Received.File < 0) {
                Received.File = File;
            } else {
                close(File);
                Received.Damaged = true;
            }
        }
    }
}

} // namespace

Received ReceiveRecord(int Fd, std::byte* Buffer, size_t Capacity) {
    iovec Piece{Buffer, Capacity};
    // Room for more than the one file allowed, so that extra ones arrive, get closed and are
    // noticed.
    alignas(cmsghdr) char Control[CMSG_SPACE(4 * sizeof(int))];
    msghdr Message{};
    Message.msg_iov = &Piece;
    Message.msg_iovlen = 1;
    Message.msg_control = Control;
    Message.msg_controllen = sizeof Control;
    Received Received{0, 0, false, -1};
    do {
        // MSG_CMSG_CLOEXEC marks the files as they arrive, leaving no gap in which another
        // thread's fork and exec could inherit them.
        Received.Size = recvmsg(Fd, &Message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (Received.Size < 0 && errno == EINTR);
    if (Received.Size < 0) {
        Received.Error = errno;
        return Received;
    }
    CollectFiles(Message, Received);
    if (Message.msg_flags & MSG_TRUNC) Received.Damaged = true;
    // Cut-off ancillary data with no file taken means the kernel had no descriptor to give.
    if ((Message.msg_flags & MSG_CTRUNC) && Received.File < 0)
        Received.FileLost = true;
    else if (Message.msg_flags & MSG_CTRUNC)
        Received.Damaged = true;
    return Received;
}

Received ReceivePlainRecord(int Fd, std::byte* Buffer, size_t Capacity) {
    Received Received{0, 0, false, -1};
    do {
        // With MSG_TRUNC recv returns the record's true length: 130 bytes into a buffer of 100
        // give Size 130, though only 100 were stored. Size may thus exceed Capacity, and Damaged
        // says so. Files are not delivered by this call.
        Received.Size = recv(Fd, Buffer, Capacity, MSG_DONTWAIT | MSG_TRUNC);
    } while (Received.Size < 0 && errno == EINTR);
    if (Received.Size < 0) Received.Error = errno;
    if (Received.Size > ssize_t(Capacity)) Received.Damaged = true;
    return Received;
}

bool PeerOf(int Fd, PeerCredentials& Peer) {
    ucred Credentials;
    socklen_t Size = sizeof Credentials;
    // The kernel recorded these credentials when the connection was made; a process that was
    // handed the socket later does not show here. Peer stays untouched on failure.
    if (getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Credentials, &Size) != 0) return false;
    Peer = {Credentials.pid, Credentials.uid};
    return true;
}

} // namespace vesk::desktop

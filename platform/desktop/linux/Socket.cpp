#include "linux/Socket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::desktop {

int SendRecord(int fd, const iovec* pieces, int count, int file) {
    if (count == 1 && file < 0) { // the plain call costs the kernel less
        while (send(fd, pieces->iov_base, pieces->iov_len, MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
            if (errno != EINTR) return errno;
        return 0;
    }
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(pieces);
    message.msg_iovlen = size_t(count);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (file >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &file, sizeof file);
    }
    for (;;) {
        if (sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}

namespace {

// Takes every file that came along, so none leaks; a record is sound with at most one.
void CollectFiles(msghdr& message, Received& received) {
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
            received.Damaged = true;
            continue;
        }
        size_t files = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < files; i++) {
            int file;
            std::memcpy(&file, CMSG_DATA(header) + i * sizeof(int), sizeof file);
            if (received.File < 0) {
                received.File = file;
            } else {
                close(file);
                received.Damaged = true;
            }
        }
    }
}

} // namespace

Received ReceiveRecord(int fd, std::byte* buffer, size_t capacity) {
    iovec piece{buffer, capacity};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    Received received{0, 0, false, -1};
    do {
        received.Size = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (received.Size < 0 && errno == EINTR);
    if (received.Size < 0) {
        received.Error = errno;
        return received;
    }
    CollectFiles(message, received);
    if (message.msg_flags & MSG_TRUNC) received.Damaged = true;
    // Cut-off ancillary data with no file taken means the kernel had no descriptor to give.
    if ((message.msg_flags & MSG_CTRUNC) && received.File < 0)
        received.FileLost = true;
    else if (message.msg_flags & MSG_CTRUNC)
        received.Damaged = true;
    return received;
}

Received ReceivePlainRecord(int fd, std::byte* buffer, size_t capacity) {
    Received received{0, 0, false, -1};
    do {
        received.Size = recv(fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC);
    } while (received.Size < 0 && errno == EINTR);
    if (received.Size < 0) received.Error = errno;
    if (received.Size > ssize_t(capacity)) received.Damaged = true;
    return received;
}

bool PeerOf(int fd, PeerCredentials& peer) {
    ucred credentials;
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    peer = {credentials.pid, credentials.uid};
    return true;
}

} // namespace vesk::desktop

#pragma once
// The socket calls of the desktop: one record out as a gather write, one record in with at most
// one passed file, and the credentials of the process at the other end.
#include <cstddef>
#include <sys/types.h>
#include <sys/uio.h>

namespace vesk::desktop {

// Writes one record from the pieces, passing file when it is >= 0. Never blocks and never raises
// SIGPIPE. 0 on success, else the errno (EAGAIN: the peer's buffer is full).
int SendRecord(int Fd, const iovec* Pieces, int Count, int File = -1);

struct Received {
    ssize_t Size;          // bytes of the record; 0 when the peer closed; < 0 on error (see Error)
    int Error;             // errno when Size < 0
    bool Damaged;          // cut short, or carried more than one file or other ancillary data
    int File;              // the passed file, or -1; the caller owns it
    bool FileLost = false; // carried a file, for which no descriptor was free
};

// Reads one record into buffer without blocking.
Received ReceiveRecord(int Fd, std::byte* Buffer, size_t Capacity);

// Reads one record that may carry no file (a file that comes along anyway is closed by the
// kernel) without blocking; cheaper than ReceiveRecord.
Received ReceivePlainRecord(int Fd, std::byte* Buffer, size_t Capacity);

struct PeerCredentials {
    pid_t Pid;
    uid_t Uid;
};

// Who is at the other end of a connected socket; false when it cannot be told.
bool PeerOf(int Fd, PeerCredentials& Peer);

} // namespace vesk::desktop

/*
 * Sends and receives single records over Unix sequenced-packet sockets, together with the
 * descriptors or credentials that travel beside the bytes. An Attached makes and owns what goes
 * along, WriteRecord packs it into control messages, and ReadRecord unpacks what arrives and
 * leaves the received descriptors to its caller. Reads and writes do not block, so one thread can
 * play both ends. Trouble in setting up a test ends the process through Fault, while a peer that
 * is gone or full is an ordinary result.
 */
#include "RawSockets.h"

#include "linux/DesktopFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::fuzz {

// Aborting is what makes the fuzzer record the current input as a failure.
void Fault(const char* What) {
    std::fprintf(stderr, "fuzz: %s\n", What);
    std::abort();
}

namespace {

// Size counts only when Data is empty; the file then reads as that many zeros. Otherwise the file
// position is left behind the last byte written.
int MemoryFile(std::span<const std::byte> Data, uint64_t Size) {
    int File = memfd_create("fuzz", MFD_CLOEXEC);
    if (File < 0) Fault("no memory file");
    if (!Data.empty() && write(File, Data.data(), Data.size()) != ssize_t(Data.size()))
        Fault("cannot fill a memory file");
    if (Data.empty() && ftruncate(File, off_t(Size)) != 0) Fault("cannot size a memory file");
    return File;
}

} // namespace

Attached::Attached(Attachment Kind, std::span<const std::byte> Data, uint64_t Size) {
    switch (Kind) {
    case Attachment::DataFile:
        files_.push_back(MemoryFile(Data, 0));
        break;
    case Attachment::SparseFile:
        files_.push_back(MemoryFile({}, Size));
        break;
    case Attachment::Pipe: {
        int Ends[2];
        if (pipe2(Ends, O_CLOEXEC) != 0) Fault("no pipe");
        // With the write end closed, reading the pipe gives end of file instead of waiting.
        close(Ends[1]);
        files_.push_back(Ends[0]);
        break;
    }
    case Attachment::Socket: {
        int Ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Ends) != 0)
            Fault("no socket pair");
        close(Ends[1]);
        files_.push_back(Ends[0]);
        break;
    }
    case Attachment::DevNull:
        files_.push_back(open("/dev/null", O_RDWR | O_CLOEXEC));
        break;
    case Attachment::Directory:
        files_.push_back(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        break;
    case Attachment::TwoFiles:
        files_.push_back(MemoryFile(Data, 0));
        files_.push_back(MemoryFile({}, Size));
        break;
    case Attachment::Credentials:
        credentials_ = true;
        break;
    case Attachment::None:
    case Attachment::Count:
        break;
    }
    // Checked once for all kinds; only the plain open calls above can have stored a negative
    // number.
    for (int File : files_)
        if (File < 0) Fault("cannot open a descriptor to pass");
}

// A record already sent is not affected, as the kernel gave it references of its own to the open
// files.
Attached::~Attached() {
    for (int File : files_) close(File);
}

bool WriteRecord(int Fd, std::span<const std::byte> Bytes, const Attached& Attached) {
    iovec Piece{const_cast<std::byte*>(Bytes.data()), Bytes.size()};
    msghdr Message{};
    Message.msg_iov = &Piece;
    Message.msg_iovlen = 1;
    // Room for two descriptors, the most an Attached makes, and one set of credentials. Add does
    // not check the space, so a kind that carries more needs a larger buffer.
    alignas(cmsghdr) char Control[CMSG_SPACE(2 * sizeof(int)) + CMSG_SPACE(sizeof(ucred))] = {};
    size_t Used = 0;
    auto Add = [&](int Type, const void* Data, size_t Size) {
        auto* Header = reinterpret_cast<cmsghdr*>(Control + Used);
        Header->cmsg_level = SOL_SOCKET;
        Header->cmsg_type = Type;
        Header->cmsg_len = CMSG_LEN(Size);
        std::memcpy(CMSG_DATA(Header), Data, Size);
        // The length excludes the trailing padding but the step includes it: on 64-bit Linux one
        // descriptor has length 20 and takes 24 bytes.
        Used += CMSG_SPACE(Size);
    };
    std::span<const int> Files = Attached.Files();
    if (!Files.empty()) Add(SCM_RIGHTS, Files.data(), Files.size_bytes());
    ucred Self{getpid(), getuid(), getgid()};
    if (Attached.Credentials()) Add(SCM_CREDENTIALS, &Self, sizeof Self);
    Message.msg_control = Used ? Control : nullptr;
    Message.msg_controllen = Used;
    // MSG_NOSIGNAL turns a write to a closed peer into an error; SIGPIPE would otherwise end the
    // process.
    return sendmsg(Fd, &Message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
}

std::optional<Record> ReadRecord(int Fd, size_t Capacity) {
    Record Record;
    Record.Bytes.resize(Capacity);
    iovec Piece{Record.Bytes.data(), Capacity};
    // Holds eight descriptors; when more arrive, the kernel sets MSG_CTRUNC and the record counts
    // as Truncated.
    alignas(cmsghdr) char Control[CMSG_SPACE(8 * sizeof(int))];
    msghdr Message{};
    Message.msg_iov = &Piece;
    Message.msg_iovlen = 1;
    Message.msg_control = Control;
    Message.msg_controllen = sizeof Control;
    ssize_t Got = recvmsg(Fd, &Message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (Got < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
    // Errors other than the two above count as the end as well, and so does an empty record, since
    // it also reads as 0.
    Record.Ended = Got <= 0;
    Record.Bytes.resize(Got > 0 ? size_t(Got) : 0);
    Record.Truncated = Message.msg_flags & (MSG_TRUNC | MSG_CTRUNC);
    for (cmsghdr* Header = Got >= 0 ? CMSG_FIRSTHDR(&Message) : nullptr; Header;
         Header = CMSG_NXTHDR(&Message, Header)) {
        if (Header->cmsg_level != SOL_SOCKET || Header->cmsg_type != SCM_RIGHTS) continue;
        // The payload's length gives the number: two descriptors make 8 bytes behind the header,
        // and 8 / 4 = 2.
        size_t Count = (Header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t I = 0; I < Count; I++) {
            int File;
            std::memcpy(&File, CMSG_DATA(Header) + I * sizeof(int), sizeof File);
            Record.Files.push_back(File);
        }
    }
    return Record;
}

// The socket is non-blocking from the start, so a full backlog at the window gives -1 at once
// instead of a wait.
int ConnectTo(desktop::HWND Window) {
    sockaddr_un Address;
    if (!desktop::DesktopAddress(desktop::WindowFileName(Window), Address)) return -1;
    int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd >= 0 && connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0)
        return Fd;
    if (Fd >= 0) close(Fd);
    return -1;
}

// The stream that reads the list has a descriptor of its own, which is counted too; comparing two
// results cancels it out.
size_t OpenDescriptors() {
    DIR* Directory = opendir("/proc/self/fd");
    if (!Directory) Fault("cannot list /proc/self/fd");
    size_t Count = 0;
    while (dirent* Entry = readdir(Directory)) Count += Entry->d_name[0] != '.';
    closedir(Directory);
    return Count;
}

} // namespace vesk::fuzz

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

void Fault(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

namespace {

int MemoryFile(std::span<const std::byte> data, uint64_t size) {
    int file = memfd_create("fuzz", MFD_CLOEXEC);
    if (file < 0) Fault("no memory file");
    if (!data.empty() && write(file, data.data(), data.size()) != ssize_t(data.size()))
        Fault("cannot fill a memory file");
    if (data.empty() && ftruncate(file, off_t(size)) != 0) Fault("cannot size a memory file");
    return file;
}

} // namespace

Attached::Attached(Attachment kind, std::span<const std::byte> data, uint64_t size) {
    switch (kind) {
    case Attachment::DataFile:
        files_.push_back(MemoryFile(data, 0));
        break;
    case Attachment::SparseFile:
        files_.push_back(MemoryFile({}, size));
        break;
    case Attachment::Pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) Fault("no pipe");
        close(ends[1]);
        files_.push_back(ends[0]);
        break;
    }
    case Attachment::Socket: {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            Fault("no socket pair");
        close(ends[1]);
        files_.push_back(ends[0]);
        break;
    }
    case Attachment::DevNull:
        files_.push_back(open("/dev/null", O_RDWR | O_CLOEXEC));
        break;
    case Attachment::Directory:
        files_.push_back(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        break;
    case Attachment::TwoFiles:
        files_.push_back(MemoryFile(data, 0));
        files_.push_back(MemoryFile({}, size));
        break;
    case Attachment::Credentials:
        credentials_ = true;
        break;
    case Attachment::None:
    case Attachment::Count:
        break;
    }
    for (int file : files_)
        if (file < 0) Fault("cannot open a descriptor to pass");
}

Attached::~Attached() {
    for (int file : files_) close(file);
}

bool WriteRecord(int fd, std::span<const std::byte> bytes, const Attached& attached) {
    iovec piece{const_cast<std::byte*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int)) + CMSG_SPACE(sizeof(ucred))] = {};
    size_t used = 0;
    auto add = [&](int type, const void* data, size_t size) {
        auto* header = reinterpret_cast<cmsghdr*>(control + used);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = type;
        header->cmsg_len = CMSG_LEN(size);
        std::memcpy(CMSG_DATA(header), data, size);
        used += CMSG_SPACE(size);
    };
    std::span<const int> files = attached.Files();
    if (!files.empty()) add(SCM_RIGHTS, files.data(), files.size_bytes());
    ucred self{getpid(), getuid(), getgid()};
    if (attached.Credentials()) add(SCM_CREDENTIALS, &self, sizeof self);
    message.msg_control = used ? control : nullptr;
    message.msg_controllen = used;
    return sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
}

std::optional<Record> ReadRecord(int fd, size_t capacity) {
    Record record;
    record.Bytes.resize(capacity);
    iovec piece{record.Bytes.data(), capacity};
    alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
    record.Ended = got <= 0;
    record.Bytes.resize(got > 0 ? size_t(got) : 0);
    record.Truncated = message.msg_flags & (MSG_TRUNC | MSG_CTRUNC);
    for (cmsghdr* header = got >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; i++) {
            int file;
            std::memcpy(&file, CMSG_DATA(header) + i * sizeof(int), sizeof file);
            record.Files.push_back(file);
        }
    }
    return record;
}

int ConnectTo(desktop::HWND window) {
    sockaddr_un address;
    if (!desktop::DesktopAddress(desktop::WindowFileName(window), address)) return -1;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

size_t OpenDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (!directory) Fault("cannot list /proc/self/fd");
    size_t count = 0;
    while (dirent* entry = readdir(directory)) count += entry->d_name[0] != '.';
    closedir(directory);
    return count;
}

} // namespace vesk::fuzz

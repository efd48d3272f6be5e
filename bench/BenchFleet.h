#pragma once
// The processes a desktop benchmark talks to: window servers (one echoing window each, pumped the
// way an application pumps) and their raw twins (one echoing SOCK_SEQPACKET socket each). Both
// are this program, started again with a role argument.
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vesk::bench {

// Serves as a child when argv names a role; returns false when this is the benchmark itself.
bool RunChildRole(int Argc, char** Argv);

class Fleet {
public:
    ~Fleet();
    // Exactly count window servers running; returns their handles.
    const std::vector<unsigned>& WindowServers(size_t Count);
    // Exactly count raw servers running; returns a connected socket to each.
    const std::vector<int>& RawServers(size_t Count);

private:
    struct Child {
        pid_t Pid;
        unsigned Handle; // the window's, or 0
        int Fd;          // the raw socket, or -1
    };
    Child Start(const std::vector<std::string>& Args);
    static void Stop(Child& Child);

    std::vector<Child> windows_, raws_;
    std::vector<unsigned> handles_;
    std::vector<int> sockets_;
    int nextRaw_ = 0;
};

// The reply a raw server sends: as large as the desktop's reply frame.
inline constexpr size_t kRawReplySize = 24;

} // namespace vesk::bench

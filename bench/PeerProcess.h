#pragma once
// A peer of the peers benchmark: this program started again with a role argument. The role prints
// one line once it serves; the benchmark kills it when done with it.
#include <string>
#include <sys/types.h>
#include <vector>

namespace vesk::bench {

class PeerProcess {
public:
    // Starts the role and waits for its line; throws std::runtime_error when it does not start.
    explicit PeerProcess(const std::vector<std::string>& Args);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    const std::string& ReadyLine() const { return ready_; }

private:
    pid_t pid_ = 0;
    std::string ready_;
};

// A role calls this first: the peer dies with the benchmark, even one that crashes.
void FollowParent();
// A role calls this once it serves, with the line its starter waits for.
void AnnounceReady(const std::string& Line);
// A role that cannot serve says why and ends.
[[noreturn]] void FailPeer(const std::string& What);

} // namespace vesk::bench

#include "PeerProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::bench {

PeerProcess::PeerProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("cannot make a pipe to a peer");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The path itself, not the link, so that the peer is this program under valgrind too.
    std::vector<std::string> words = {std::filesystem::read_symlink("/proc/self/exe").string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* output = fdopen(out[0], "r");
    char line[64] = {};
    bool ready = rc == 0 && std::fgets(line, sizeof line, output) != nullptr;
    std::fclose(output);
    if (!ready) {
        if (rc == 0) waitpid(pid_, nullptr, 0);
        throw std::runtime_error("peer process '" + args[0] + "' did not start");
    }
    ready_ = line;
    if (!ready_.empty() && ready_.back() == '\n') ready_.pop_back();
}

PeerProcess::~PeerProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

void FollowParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void AnnounceReady(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void FailPeer(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(3);
}

} // namespace vesk::bench

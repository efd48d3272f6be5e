/*
 * Runs this program again as a peer whose life is tied to a PeerProcess object: the constructor
 * blocks until the peer's first line, and the destructor kills and reaps it. The free functions
 * are the peer's side of that handshake. AnnounceReady supplies the awaited line, while FailPeer
 * called before it ends the output and makes the constructor throw.
 */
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

PeerProcess::PeerProcess(const std::vector<std::string>& Args) {
    int Out[2];
    if (pipe(Out) != 0) throw std::runtime_error("cannot make a pipe to a peer");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Out[0]);
    // The path itself, not the link, so that the peer is this program under valgrind too.
    std::vector<std::string> Words = {std::filesystem::read_symlink("/proc/self/exe").string()};
    Words.insert(Words.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    int Rc = posix_spawn(&pid_, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // With the parent's write end closed, a peer that exits silently gives fgets an end of file
    // instead of an endless wait.
    close(Out[1]);
    FILE* Output = fdopen(Out[0], "r");
    char Line[64] = {};
    bool Ready = Rc == 0 && std::fgets(Line, sizeof Line, Output) != nullptr;
    // Just one line is read, at most 63 characters; with the pipe closed, a later write to stdout
    // in the peer raises SIGPIPE.
    std::fclose(Output);
    if (!Ready) {
        // The destructor does not run when the constructor throws, so the failed peer is reaped
        // here.
        if (Rc == 0) waitpid(pid_, nullptr, 0);
        throw std::runtime_error("peer process '" + Args[0] + "' did not start");
    }
    ready_ = Line;
    if (!ready_.empty() && ready_.back() == '\n') ready_.pop_back();
}

PeerProcess::~PeerProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

void FollowParent() {
    // The kernel then kills the peer when its parent dies, even if no destructor ran.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void AnnounceReady(const std::string& Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

void FailPeer(const std::string& What) {
    std::fprintf(stderr, "%s\n", What.c_str());
    std::exit(3);
}

} // namespace vesk::bench

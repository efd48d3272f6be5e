/*
 * Starts this same executable again as child servers and keeps them in two pools, one of window
 * servers and one of raw sockets, that grow or shrink to the size asked for. A child enters
 * through RunChildRole, sets itself up, prints one line on stdout and then serves. The parent
 * blocks in Start until that line arrives, so a window's handle is known, or a raw socket is
 * listening, before anything is sent. Stopping is a kill followed by a wait, with no farewell
 * message.
 */
#include "BenchFleet.h"

#include "vesk/desktop/Desktop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::bench {

namespace {

// Child and parent both build the address here, so the path that is bound is the path that is
// connected to. The zeroed struct and the size less one keep sun_path terminated; a longer path is
// cut.
sockaddr_un RawAddress(const std::string& Name) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::string Path = (desktop::DesktopDirectory() / Name).string();
    std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
    return Address;
}

[[noreturn]] void ServeWindow() {
    desktop::HWND Window = desktop::AllocateHWnd(
        [](desktop::TMessage& Message) { Message.Result = desktop::LRESULT(Message.WParam); });
    if (!Window) std::exit(3);
    std::printf("%u\n", Window);
    // Stdout is a pipe here and so fully buffered: without the flush the parent would stay blocked
    // in fgets.
    std::fflush(stdout);
    for (;;)
        if (desktop::WaitMessage(desktop::kWaitForever)) desktop::ProcessMessages();
}

[[noreturn]] void ServeRaw(const std::string& Name) {
    sockaddr_un Address = RawAddress(Name);
    int Listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(Listener, 1) != 0)
        std::exit(3);
    // Printed only once listen has succeeded, so the parent's connect finds a listener. The 0 ends
    // up as the child's Handle.
    std::printf("0\n");
    std::fflush(stdout);
    int Fd = accept(Listener, nullptr, nullptr);
    // Holds the largest request, 56 + 32840 = 32896 bytes, in one recv; a packet socket discards
    // what does not fit.
    static char Buffer[70000];
    char Reply[kRawReplySize] = {};
    while (recv(Fd, Buffer, sizeof Buffer, 0) > 0) send(Fd, Reply, sizeof Reply, MSG_NOSIGNAL);
    std::exit(0);
}

} // namespace

bool RunChildRole(int Argc, char** Argv) {
    if (Argc < 2) return false;
    std::string Role = Argv[1];
    if (Role != "--window-server" && Role != "--raw-server") return false;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (Role == "--window-server") ServeWindow();
    if (Argc < 3) std::exit(2);
    ServeRaw(Argv[2]);
}

Fleet::~Fleet() {
    for (Child& Each : windows_) Stop(Each);
    for (Child& Each : raws_) Stop(Each);
}

Fleet::Child Fleet::Start(const std::vector<std::string>& Args) {
    int Out[2];
    if (pipe(Out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Out[0]);
    // By its own path: under valgrind /proc/self/exe names valgrind.
    std::vector<std::string> Words = {std::filesystem::read_symlink("/proc/self/exe").string()};
    Words.insert(Words.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    for (auto& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    pid_t Pid;
    int Rc = posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // While the parent holds a write end, fgets cannot see end of file, and a child that died
    // before printing would hang it.
    close(Out[1]);
    if (Rc != 0) throw std::runtime_error("cannot start a server");
    char Line[32] = {};
    FILE* Ready = fdopen(Out[0], "r");
    if (!std::fgets(Line, sizeof Line, Ready)) throw std::runtime_error("a server did not start");
    std::fclose(Ready);
    return {Pid, unsigned(std::strtoul(Line, nullptr, 10)), -1};
}

void Fleet::Stop(Child& Child) {
    if (Child.Fd >= 0) close(Child.Fd);
    kill(Child.Pid, SIGKILL);
    waitpid(Child.Pid, nullptr, 0);
}

const std::vector<unsigned>& Fleet::WindowServers(size_t Count) {
    // Surplus servers go from the back: shrinking from 100 to 10 stops 90 and leaves the first ten
    // handles as they were.
    while (windows_.size() > Count) {
        Stop(windows_.back());
        windows_.pop_back();
    }
    while (windows_.size() < Count) windows_.push_back(Start({"--window-server"}));
    handles_.clear();
    for (Child& Each : windows_) handles_.push_back(Each.Handle);
    return handles_;
}

const std::vector<int>& Fleet::RawServers(size_t Count) {
    while (raws_.size() > Count) {
        Stop(raws_.back());
        raws_.pop_back();
    }
    while (raws_.size() < Count) {
        // The number moves on for each server because bind fails on a path whose socket file still
        // exists, even after its server is gone.
        std::string Name = "raw-" + std::to_string(nextRaw_++);
        Child Raw = Start({"--raw-server", Name});
        sockaddr_un Address = RawAddress(Name);
        // Close-on-exec keeps servers started later from inheriting this connection and holding it
        // open after Stop closes it.
        Raw.Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (connect(Raw.Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
            throw std::runtime_error("cannot reach a raw server");
        raws_.push_back(Raw);
    }
    sockets_.clear();
    for (Child& Each : raws_) sockets_.push_back(Each.Fd);
    return sockets_;
}

} // namespace vesk::bench

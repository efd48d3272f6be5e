#include "BenchFleet.h"

#include "vesk/desktop/Desktop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

sockaddr_un RawAddress(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (desktop::DesktopDirectory() / name).string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

[[noreturn]] void ServeWindow() {
    desktop::HWND window = desktop::AllocateHWnd(
        [](desktop::TMessage& message) { message.Result = desktop::LRESULT(message.WParam); });
    if (!window) std::exit(3);
    std::printf("%u\n", window);
    std::fflush(stdout);
    for (;;)
        if (desktop::WaitMessage(std::chrono::hours(1))) desktop::ProcessMessages();
}

[[noreturn]] void ServeRaw(const std::string& name) {
    sockaddr_un address = RawAddress(name);
    int listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0)
        std::exit(3);
    std::printf("0\n");
    std::fflush(stdout);
    int fd = accept(listener, nullptr, nullptr);
    static char buffer[70000];
    char reply[kRawReplySize] = {};
    while (recv(fd, buffer, sizeof buffer, 0) > 0) send(fd, reply, sizeof reply, MSG_NOSIGNAL);
    std::exit(0);
}

} // namespace

bool RunChildRole(int argc, char** argv) {
    if (argc < 2) return false;
    std::string role = argv[1];
    if (role != "--window-server" && role != "--raw-server") return false;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (role == "--window-server") ServeWindow();
    if (argc < 3) std::exit(2);
    ServeRaw(argv[2]);
}

Fleet::~Fleet() {
    for (Child& child : windows_) Stop(child);
    for (Child& child : raws_) Stop(child);
}

Fleet::Child Fleet::Start(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words = {"/proc/self/exe"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start a server");
    char line[32] = {};
    FILE* ready = fdopen(out[0], "r");
    if (!std::fgets(line, sizeof line, ready)) throw std::runtime_error("a server did not start");
    std::fclose(ready);
    return {pid, unsigned(std::strtoul(line, nullptr, 10)), -1};
}

void Fleet::Stop(Child& child) {
    if (child.Fd >= 0) close(child.Fd);
    kill(child.Pid, SIGKILL);
    waitpid(child.Pid, nullptr, 0);
}

const std::vector<unsigned>& Fleet::WindowServers(size_t count) {
    while (windows_.size() > count) {
        Stop(windows_.back());
        windows_.pop_back();
    }
    while (windows_.size() < count) windows_.push_back(Start({"--window-server"}));
    handles_.clear();
    for (Child& child : windows_) handles_.push_back(child.Handle);
    return handles_;
}

const std::vector<int>& Fleet::RawServers(size_t count) {
    while (raws_.size() > count) {
        Stop(raws_.back());
        raws_.pop_back();
    }
    while (raws_.size() < count) {
        std::string name = "raw-" + std::to_string(nextRaw_++);
        Child child = Start({"--raw-server", name});
        sockaddr_un address = RawAddress(name);
        child.Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (connect(child.Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot reach a raw server");
        raws_.push_back(child);
    }
    sockets_.clear();
    for (Child& child : raws_) sockets_.push_back(child.Fd);
    return sockets_;
}

} // namespace vesk::bench

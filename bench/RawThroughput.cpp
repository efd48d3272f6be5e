/*
 * Client and server derive the same socket path from the desktop directory, so a client can
 * connect only once the server has printed "ready". One epoll set lets the server wait on its
 * listener, its clients and standard input together, while a client blocks on each reply before
 * its next request. Results leave as lines on standard output, and the end of standard input
 * returns 0 from both.
 */
#include "RawThroughput.h"

#include "BenchFleet.h"
#include "vesk/desktop/Desktop.h"
#include "vesk/protocol/VESKBuffer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vesk::bench {

namespace {

constexpr size_t kFrameHeader = 56; // what the desktop's request frame adds
constexpr int32_t kTextSize = 16;

sockaddr_un Address() {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::string Path = (desktop::DesktopDirectory() / "raw-throughput").string();
    std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
    return Address;
}

// A piped stdout is fully buffered, so without the flush the driver would wait for a line still
// held here.
void Say(const std::string& Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

} // namespace

int RunRawThroughputServer() {
    sockaddr_un Where = Address();
    // A socket file left by an earlier run would make bind fail.
    unlink(Where.sun_path);
    int Listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (bind(Listener, reinterpret_cast<sockaddr*>(&Where), sizeof Where) != 0 ||
        listen(Listener, 64) != 0)
        return 3;
    int Epoll = epoll_create1(EPOLL_CLOEXEC);
    for (int Fd : {0, Listener}) {
        epoll_event Event{EPOLLIN, {}};
        Event.data.fd = Fd;
        epoll_ctl(Epoll, EPOLL_CTL_ADD, Fd, &Event);
    }
    Say("ready");
    static char Buffer[70000];
    char Reply[kRawReplySize] = {};
    uint64_t Taken = 0;
    for (;;) {
        epoll_event Ready[32];
        int Count = epoll_wait(Epoll, Ready, 32, -1);
        for (int I = 0; I < Count; I++) {
            int Fd = Ready[I].data.fd;
            if (Fd == 0) {
                // What the line says is ignored. Taken is never reset, so a driver gets the rate
                // from the difference of two answers.
                if (read(0, Buffer, sizeof Buffer) <= 0) return 0;
                Say("texts=" + std::to_string(Taken));
            } else if (Fd == Listener) {
                epoll_event Event{EPOLLIN, {}};
                Event.data.fd = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
                epoll_ctl(Epoll, EPOLL_CTL_ADD, Event.data.fd, &Event);
            } else if (recv(Fd, Buffer, sizeof Buffer, 0) > 0) {
                // SOCK_SEQPACKET keeps message boundaries, so one recv takes one request; epoll is
                // level-triggered and reports a socket with more queued again.
                Taken++;
                send(Fd, Reply, sizeof Reply, MSG_NOSIGNAL);
            } else {
                // Closing the descriptor also takes it out of the epoll set.
                close(Fd);
            }
        }
    }
}

int RunRawThroughputClient(size_t Count) {
    sockaddr_un Where = Address();
    int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (connect(Fd, reinterpret_cast<sockaddr*>(&Where), sizeof Where) != 0) return 3;
    std::vector<char> Request(kFrameHeader + EnvelopeSize(kTextSize), 't');
    char Reply[kRawReplySize];
    Say("ready");
    char Line[256];
    while (read(0, Line, sizeof Line) > 0) {
        for (size_t I = 0; I < Count; I++) {
            if (send(Fd, Request.data(), Request.size(), 0) < 0 ||
                recv(Fd, Reply, sizeof Reply, 0) <= 0)
                return 4;
        }
        Say("sent");
    }
    return 0;
}

} // namespace vesk::bench

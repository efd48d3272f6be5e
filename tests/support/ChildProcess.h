#pragma once
// A peer program that a test starts and scripts: lines go to its standard input, its standard
// output is read line by line. Every wait pumps the calling thread's desktop messages, so a peer
// may send to the test's windows while the test waits for it to say something.
//
// A peer never outlives the thread that started it, however the test ends (a failed assertion, a
// crash, a time-out's SIGKILL), and it cannot grow past a bound on its memory (kPeerMemory): one
// that tries dies instead of taking the machine with it. On Windows a job object does both, for
// the process that started the peer.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vesk::test {

using namespace std::chrono_literals;

// The memory a peer may hold: far more than any test needs, far less than a machine has.
inline constexpr size_t kPeerMemory = size_t(512) << 20;

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> Argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes one line (a newline is added) to the peer's standard input.
    void Send(std::string_view Line);
    // The first unread line that starts with prefix; earlier unread lines are skipped. Fails the
    // current test and returns "" when the peer ends or the time-out passes first.
    std::string WaitLine(std::string_view Prefix, std::chrono::milliseconds Timeout = 30s);
    // Every line the peer has printed so far.
    const std::vector<std::string>& Lines() const { return lines_; }
    // Waits for the peer to exit and returns its exit status (-1 on time-out or signal).
    int Wait(std::chrono::milliseconds Timeout = 30s);
    void Kill();
    // Stops the peer dead, as a hung process, and lets it go on again; the peer is stopped once
    // Stop returns. A stopped peer can still be killed from outside (SIGKILL): Continue fails the
    // test then, saying how, for the test's other failures follow from it.
    void Stop();
    void Continue();
    // How the peer ended ("exit status 2", "signal 15 (Terminated)"); "" while it runs, stopped
    // or not.
    std::string HowItEnded();
    pid_t Pid() const { return pid_; }

private:
    bool ReadSome(std::chrono::milliseconds Timeout);

    pid_t pid_ = -1;
#if defined(_WIN32)
    struct Output;
    void* process_ = nullptr;
    void* stdin_ = nullptr;
    std::shared_ptr<Output> output_; // read by a thread of its own: a pipe cannot be waited on
#else
    void Reaped(int Status);
    int stdin_ = -1;
    int stdout_ = -1;
#endif
    bool exited_ = false;
    bool eof_ = false;
    int status_ = -1;
    std::string ended_;
    std::string pending_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// The value of "key=value" in a line of words, "" when missing.
std::string Field(std::string_view Line, std::string_view Key);

} // namespace vesk::test

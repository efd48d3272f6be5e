/*
 * Plays the server or a client of a load test, steered by commands on standard input. Both roles
 * loop on NextCommand, which also handles the thread's window messages while it waits, so
 * callbacks and commands share one thread and the counters need no lock. Clients send payloads
 * numbered per kind, and the server checks each one against a tally per kind and reports the
 * totals. An empty line or the end of input ends either role.
 */
#include "LoadRoles.h"

#include "LoadPayload.h"

#include "vesk/client/VESKClient.h"
#include "vesk/server/VESKServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace vesk::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kTimeOut = 30000;
constexpr uint32_t kAnswerCode = 7;
constexpr uint32_t kBroadcastCode = 8; // taken by every client and dropped

// Flushed line by line, because stdout is fully buffered when another program reads it through a
// pipe.
void Say(const std::string& Line) {
    std::fputs((Line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The next line of standard input, this thread's messages handled meanwhile; "" at its end.
std::string NextCommand() {
    // Static, so that input read past the first newline is kept for the next call:
    // "reset\nreport\n" arriving in one read yields two commands.
    static std::string Pending;
    for (;;) {
        if (size_t End = Pending.find('\n'); End != std::string::npos) {
            std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            return Line;
        }
        pollfd Fds[2] = {{0, POLLIN, 0}, {desktop::MessageFd(), POLLIN, 0}};
        poll(Fds, 2, -1);
        if (Fds[1].revents & POLLIN) desktop::ProcessMessages();
        // A closed pipe can report POLLHUP without POLLIN. Going on to read then returns 0 and
        // ends the wait, where skipping it would spin.
        if (!(Fds[0].revents & (POLLIN | POLLHUP))) continue;
        char Chunk[256];
        ssize_t Got = read(0, Chunk, sizeof Chunk);
        // An unfinished last line is dropped here.
        if (Got <= 0) return "";
        Pending.append(Chunk, size_t(Got));
    }
}

// What the server received of one kind: per client, the number it expects next.
struct Tally {
    std::unordered_map<uint32_t, uint32_t> Next;
    uint64_t Received = 0, Corrupted = 0, Duplicated = 0, Gaps = 0;

    void Take(std::string_view Bytes, size_t Size) {
        std::optional<PayloadId> Id = ReadPayload(Bytes, Size);
        if (!Id) {
            Corrupted++;
            return;
        }
        // A client not seen before gets 0 here, the number a new LoadClient starts with.
        uint32_t& Expected = Next[Id->Client];
        // With 5 expected, number 3 is a duplicate. Number 7 is received and adds one gap,
        // although two are missing, and 8 is expected next; a late 5 or 6 would then count as
        // duplicated.
        if (Id->Seq < Expected) {
            Duplicated++;
            return;
        }
        Gaps += Id->Seq > Expected;
        Expected = Id->Seq + 1;
        Received++;
    }
};

// The time of one broadcast of a short message to every window, the median of as many as the
// command "broadcast N" asks for.
uint64_t TimeBroadcasts(TVESKServer& Server, const std::string& Command) {
    std::vector<uint64_t> Times;
    // Skips the nine letters of "broadcast"; strtoul passes over the space, so "broadcast 5" gives
    // 5. Without a number the count is 0 and so is the result.
    for (unsigned long I = 0, Count = std::strtoul(Command.c_str() + 9, nullptr, 10); I < Count;
         I++) {
        auto Start = Clock::now();
        Server.SendIPCMessage(int32_t(desktop::HWND_BROADCAST), kBroadcastCode);
        Times.push_back(uint64_t(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Start).count()));
    }
    if (Times.empty()) return 0;
    // Only the middle element has to be in its place, so a full sort is not needed. For an even
    // count it is the upper middle: index 2 of four.
    std::nth_element(Times.begin(), Times.begin() + Times.size() / 2, Times.end());
    return Times[Times.size() / 2];
}

int Serve(const char* Session) {
    TVESKServer Server(nullptr);
    Server.SessionName = Session;
    // A churning client logs in again as "cINDEX" while its first login under that name is still
    // open, so names do repeat.
    Server.AllowDuplicateNames = true;
    Server.TimeOut = kTimeOut;
    Tally Texts, Blocks;
    uint64_t Logins = 0, Logouts = 0;
    bool Answer = false;
    Server.OnClientLogIn = [&](TObject*, TVESKClientItem*, bool&) { Logins++; };
    Server.OnClientLogOut = [&](TObject*, TVESKClientItem*) { Logouts++; };
    // An answer is a send from inside the handler, during which the next messages of the other
    // clients are handled nested, as a relaying server's are.
    Server.OnTextMessage = [&](TObject*, int32_t From, const std::string&,
                               const std::string& Text) {
        // Tallied before the answer goes out, since messages handled nested during that send
        // update the same tally.
        Texts.Take(Text, kTextSize);
        if (Answer) Server.SendIPCMessage(From, kAnswerCode);
    };
    Server.OnIPCBuffer = [&](TObject*, int32_t, PVESKBuffer Data) {
        Blocks.Take(Data->Payload(), kBlockSize);
    };
    Server.SetActive(true);
    Say("ready pid=" + std::to_string(getpid()));
    for (std::string Command; !(Command = NextCommand()).empty();) {
        // Both verbs clear the counts and get the same "reset" line; they differ in whether
        // answering is on afterwards.
        if (Command == "reset" || Command.starts_with("answer")) {
            Texts = Blocks = Tally{};
            Logins = Logouts = 0;
            Answer = Command == "answer";
            Say("reset");
            continue;
        }
        if (Command.starts_with("broadcast")) {
            Say("broadcast us=" + std::to_string(TimeBroadcasts(Server, Command)));
            continue;
        }
        // Any other non-empty line gets the report, which leaves the counts untouched.
        Say("report texts=" + std::to_string(Texts.Received) +
            " blocks=" + std::to_string(Blocks.Received) +
            " corrupted=" + std::to_string(Texts.Corrupted + Blocks.Corrupted) +
            " duplicated=" + std::to_string(Texts.Duplicated + Blocks.Duplicated) +
            " gaps=" + std::to_string(Texts.Gaps + Blocks.Gaps) +
            " logins=" + std::to_string(Logins) + " logouts=" + std::to_string(Logouts) +
            " clients=" + std::to_string(Server.Clients().size()));
    }
    return 0;
}

// Keeps the message numbers and counters apart from the TVESKClient objects that use them. The
// numbers run on across bursts and churned clients, because the server tracks them by index and
// would take a restart at 0 for duplicates.
class LoadClient {
public:
    LoadClient(const char* Session, uint32_t Index) : session_(Session), index_(Index) {}

    // The callbacks capture this, so the LoadClient must outlive each client it returns. The
    // client is returned even when the login was refused; LastResult tells which.
    std::unique_ptr<TVESKClient> LogIn() {
        auto Client = std::make_unique<TVESKClient>(nullptr);
        Client->SessionName = session_;
        Client->ClientName = "c" + std::to_string(index_);
        Client->TimeOut = kTimeOut;
        Client->OnSendTimeOut = [this](TObject*) { failed_++; };
        Client->OnShortMessage = [this](TObject*, uint32_t Code) {
            answers_ += Code == kAnswerCode;
        };
        Client->SetActive(true);
        lastResult_ = Client->LogIn("", kTimeOut);
        return Client;
    }
    TLastResult LastResult() const { return lastResult_; }

    void Send(TVESKClient& Client, bool Blocks, uint64_t Count) {
        auto To = int32_t(Client.ServerHandle());
        for (uint64_t I = 0; I < Count; I++) {
            // Each kind has its own numbering, matching the server's separate tallies; a shared
            // counter would show up there as gaps whenever the kinds alternate.
            PayloadId Id{index_, Blocks ? nextBlock_++ : nextText_++};
            std::string Payload = MakePayload(Id, Blocks ? kBlockSize : kTextSize);
            // Started after the payload is built, so slowest_ covers the send alone.
            auto Start = Clock::now();
            // A block's 32768 bytes fit the uint16_t length, whose maximum is 65535.
            if (Blocks)
                Client.SendIPCMessage(To, Payload.data(), uint16_t(Payload.size()), "", "block");
            else
                Client.SendIPCMessage(To, Payload);
            slowest_ = std::max(slowest_, Clock::now() - Start);
        }
    }

    void Burst(TVESKClient& Client, bool Blocks, uint64_t Count) {
        // Cleared per burst, so the line reports this burst's time-outs and the answers handled
        // before it is printed.
        failed_ = answers_ = 0;
        slowest_ = {};
        Send(Client, Blocks, Count);
        auto Slowest = std::chrono::duration_cast<std::chrono::microseconds>(slowest_);
        Say("sent count=" + std::to_string(Count) + " failed=" + std::to_string(failed_) +
            " slowest_us=" + std::to_string(Slowest.count()) +
            " answers=" + std::to_string(answers_));
    }

    // A new window each cycle, so the server meets a client it has never seen every time.
    void Churn(double Seconds) {
        failed_ = 0;
        uint64_t Cycles = 0, Refused = 0;
        auto Until = Clock::now() + std::chrono::duration<double>(Seconds);
        // The deadline is checked between cycles only, so a cycle begun in time runs to its end
        // and the churn may last longer than asked.
        while (Clock::now() < Until) {
            std::unique_ptr<TVESKClient> Client = LogIn();
            Cycles++;
            // A refused client sends nothing and is destroyed on continue; the cycle still counts.
            if (lastResult_ != lrAccepted) {
                Refused++;
                continue;
            }
            Send(*Client, false, 20);
            Send(*Client, true, 4);
        }
        Say("churned cycles=" + std::to_string(Cycles) + " failed=" + std::to_string(failed_) +
            " refused=" + std::to_string(Refused));
    }

private:
    const char* session_;
    uint32_t index_;
    uint32_t nextText_ = 0, nextBlock_ = 0;
    uint64_t failed_ = 0, answers_ = 0;
    Clock::duration slowest_{};
    TLastResult lastResult_ = lrNotAvailable;
};

int Client(const char* Session, uint32_t Index) {
    LoadClient Load(Session, Index);
    std::unique_ptr<TVESKClient> Client = Load.LogIn();
    if (Load.LastResult() != lrAccepted) {
        Say("failed login=" + std::to_string(int(Load.LastResult())) + " " + desktop::LastError());
        return 1;
    }
    Say("ready pid=" + std::to_string(getpid()));
    for (std::string Command; !(Command = NextCommand()).empty();) {
        std::istringstream Words(Command);
        std::string Verb;
        double Amount = 0;
        int32_t TimeOut = kTimeOut;
        // "texts 20" runs out of input before the third read, which leaves TimeOut at 30000;
        // "texts 20 500" sets 500 for this command alone. Amount is a double so that churn can
        // take fractions of a second.
        Words >> Verb >> Amount >> TimeOut;
        Client->TimeOut = TimeOut;
        if (Verb == "churn")
            Load.Churn(Amount);
        else if (Verb == "texts" || Verb == "blocks")
            Load.Burst(*Client, Verb == "blocks", uint64_t(Amount));
    }
    return 0;
}

} // namespace

void RaiseDescriptorLimit() {
    rlimit Limit;
    if (getrlimit(RLIMIT_NOFILE, &Limit) != 0) return;
    // A process may raise its soft limit up to the hard one without privileges. If either call
    // fails, the limit stays as it was.
    Limit.rlim_cur = Limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &Limit);
}

void RunLoadRole(int Argc, char** Argv) {
    if (Argc < 3) return;
    if (std::strcmp(Argv[1], "--load-server") == 0) {
        RaiseDescriptorLimit();
        // exit does not return, so coming back from RunLoadRole means that no role matched.
        std::exit(Serve(Argv[2]));
    }
    if (std::strcmp(Argv[1], "--load-client") == 0 && Argc == 4) {
        RaiseDescriptorLimit();
        std::exit(Client(Argv[2], uint32_t(std::strtoul(Argv[3], nullptr, 10))));
    }
}

} // namespace vesk::bench

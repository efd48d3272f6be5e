#include "LoadRoles.h"

#include "LoadPayload.h"

#include "vesk/client/VESKClient.h"
#include "vesk/server/VESKServer.h"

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

namespace vesk::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kTimeOut = 30000;
constexpr uint32_t kAnswerCode = 7;

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The next line of standard input, this thread's messages handled meanwhile; "" at its end.
std::string NextCommand() {
    static std::string pending;
    for (;;) {
        if (size_t end = pending.find('\n'); end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        pollfd fds[2] = {{0, POLLIN, 0}, {desktop::MessageFd(), POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents & POLLIN) desktop::ProcessMessages();
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        char chunk[256];
        ssize_t got = read(0, chunk, sizeof chunk);
        if (got <= 0) return "";
        pending.append(chunk, size_t(got));
    }
}

// What the server received of one kind: per client, the number it expects next.
struct Tally {
    std::unordered_map<uint32_t, uint32_t> Next;
    uint64_t Received = 0, Corrupted = 0, Duplicated = 0, Gaps = 0;

    void Take(std::string_view bytes, size_t size) {
        std::optional<PayloadId> id = ReadPayload(bytes, size);
        if (!id) {
            Corrupted++;
            return;
        }
        uint32_t& next = Next[id->Client];
        if (id->Seq < next) {
            Duplicated++;
            return;
        }
        Gaps += id->Seq > next;
        next = id->Seq + 1;
        Received++;
    }
};

int Serve(const char* session) {
    TVESKServer server(nullptr);
    server.SessionName = session;
    server.AllowDuplicateNames = true;
    server.TimeOut = kTimeOut;
    Tally texts, blocks;
    uint64_t logins = 0, logouts = 0;
    bool answer = false;
    server.OnClientLogIn = [&](TObject*, TVESKClientItem*, bool&) { logins++; };
    server.OnClientLogOut = [&](TObject*, TVESKClientItem*) { logouts++; };
    // An answer is a send from inside the handler, during which the next messages of the other
    // clients are handled nested, as a relaying server's are.
    server.OnTextMessage = [&](TObject*, int32_t from, const std::string&,
                               const std::string& text) {
        texts.Take(text, kTextSize);
        if (answer) server.SendIPCMessage(from, kAnswerCode);
    };
    server.OnIPCBuffer = [&](TObject*, int32_t, PVESKBuffer data) {
        blocks.Take(data->Payload(), kBlockSize);
    };
    server.SetActive(true);
    Say("ready pid=" + std::to_string(getpid()));
    for (std::string command; !(command = NextCommand()).empty();) {
        if (command == "reset" || command.starts_with("answer")) {
            texts = blocks = Tally{};
            logins = logouts = 0;
            answer = command == "answer";
            Say("reset");
            continue;
        }
        Say("report texts=" + std::to_string(texts.Received) +
            " blocks=" + std::to_string(blocks.Received) +
            " corrupted=" + std::to_string(texts.Corrupted + blocks.Corrupted) +
            " duplicated=" + std::to_string(texts.Duplicated + blocks.Duplicated) +
            " gaps=" + std::to_string(texts.Gaps + blocks.Gaps) +
            " logins=" + std::to_string(logins) + " logouts=" + std::to_string(logouts) +
            " clients=" + std::to_string(server.Clients().size()));
    }
    return 0;
}

class LoadClient {
public:
    LoadClient(const char* session, uint32_t index) : session_(session), index_(index) {}

    std::unique_ptr<TVESKClient> LogIn() {
        auto client = std::make_unique<TVESKClient>(nullptr);
        client->SessionName = session_;
        client->ClientName = "c" + std::to_string(index_);
        client->TimeOut = kTimeOut;
        client->OnSendTimeOut = [this](TObject*) { failed_++; };
        client->OnShortMessage = [this](TObject*, uint32_t code) {
            answers_ += code == kAnswerCode;
        };
        client->SetActive(true);
        lastResult_ = client->LogIn("", kTimeOut);
        return client;
    }
    TLastResult LastResult() const { return lastResult_; }

    void Send(TVESKClient& client, bool blocks, uint64_t count) {
        auto to = int32_t(client.ServerHandle());
        for (uint64_t i = 0; i < count; i++) {
            PayloadId id{index_, blocks ? nextBlock_++ : nextText_++};
            std::string payload = MakePayload(id, blocks ? kBlockSize : kTextSize);
            auto start = Clock::now();
            if (blocks)
                client.SendIPCMessage(to, payload.data(), uint16_t(payload.size()), "", "block");
            else
                client.SendIPCMessage(to, payload);
            slowest_ = std::max(slowest_, Clock::now() - start);
        }
    }

    void Burst(TVESKClient& client, bool blocks, uint64_t count) {
        failed_ = answers_ = 0;
        slowest_ = {};
        Send(client, blocks, count);
        auto slowest = std::chrono::duration_cast<std::chrono::microseconds>(slowest_);
        Say("sent count=" + std::to_string(count) + " failed=" + std::to_string(failed_) +
            " slowest_us=" + std::to_string(slowest.count()) +
            " answers=" + std::to_string(answers_));
    }

    // A new window each cycle, so the server meets a client it has never seen every time.
    void Churn(double seconds) {
        failed_ = 0;
        uint64_t cycles = 0, refused = 0;
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            std::unique_ptr<TVESKClient> client = LogIn();
            cycles++;
            if (lastResult_ != lrAccepted) {
                refused++;
                continue;
            }
            Send(*client, false, 20);
            Send(*client, true, 4);
        }
        Say("churned cycles=" + std::to_string(cycles) + " failed=" + std::to_string(failed_) +
            " refused=" + std::to_string(refused));
    }

private:
    const char* session_;
    uint32_t index_;
    uint32_t nextText_ = 0, nextBlock_ = 0;
    uint64_t failed_ = 0, answers_ = 0;
    Clock::duration slowest_{};
    TLastResult lastResult_ = lrNotAvailable;
};

int Client(const char* session, uint32_t index) {
    LoadClient load(session, index);
    std::unique_ptr<TVESKClient> client = load.LogIn();
    if (load.LastResult() != lrAccepted) {
        Say("failed login=" + std::to_string(int(load.LastResult())) + " " + desktop::LastError());
        return 1;
    }
    Say("ready pid=" + std::to_string(getpid()));
    for (std::string command; !(command = NextCommand()).empty();) {
        std::istringstream words(command);
        std::string verb;
        double amount = 0;
        int32_t timeOut = kTimeOut;
        words >> verb >> amount >> timeOut;
        client->TimeOut = timeOut;
        if (verb == "churn")
            load.Churn(amount);
        else if (verb == "texts" || verb == "blocks")
            load.Burst(*client, verb == "blocks", uint64_t(amount));
    }
    return 0;
}

} // namespace

void RaiseDescriptorLimit() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

void RunLoadRole(int argc, char** argv) {
    if (argc < 3) return;
    if (std::strcmp(argv[1], "--load-server") == 0) {
        RaiseDescriptorLimit();
        std::exit(Serve(argv[2]));
    }
    if (std::strcmp(argv[1], "--load-client") == 0 && argc == 4) {
        RaiseDescriptorLimit();
        std::exit(Client(argv[2], uint32_t(std::strtoul(argv[3], nullptr, 10))));
    }
}

} // namespace vesk::bench

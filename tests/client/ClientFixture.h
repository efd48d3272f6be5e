#pragma once
// What the client tests share: a client in this process whose every event is recorded in order,
// and servers in test peers (support/Peer.h) of their own.
#include "ChildProcess.h"
#include "Platform.h"
#include "vesk/client/VESKClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

inline constexpr const char* Session = "test";

class TServerPeer {
public:
    explicit TServerPeer(bool Active);
    // Runs one command of the peer's script and waits until it is done, pumping meanwhile; the
    // line that ends it.
    std::string Run(std::string_view Command);
    // "done stats logins=.. logouts=.. texts=.. refused=.. shorts=.. clients=..", taken when the
    // server is back in its own loop, every message it was handling done.
    std::string Stats() { return Run("stats"); }
    desktop::HWND Handle() const { return FHandle; }
    ChildProcess& Process() { return FProcess; }

private:
    ChildProcess FProcess;
    desktop::HWND FHandle = 0;
};

// An endpoint of this process in the same session that plays a silent server: it keeps the last
// data message it received and counts the connect requests it saw.
class TTap : public TVESKBase {
public:
    TTap();
    void WndProc(desktop::TMessage& Message) override;
    // Makes Client take this endpoint for its server.
    void Answer(TVESKClient& Client) { SendIPCMessage(Client.Handle(), MsgConnectResponse); }

    int ConnectRequests = 0;
    struct TReceived {
        std::string Service, Kind, Payload;
    };
    std::optional<TReceived> Received;
};

class ClientTest : public testing::Test {
public:
    ClientTest();

    // Every event of the client, as a word: "AfterSend", "LogInAccepted", "Text:hi", ...
    void Record(std::string Event) { Events.push_back(std::move(Event)); }
    // Handles what other processes have sent to this thread so far.
    void Pump();
    std::string ClientWindow() const { return std::to_string(Client->Handle()); }

    std::unique_ptr<TVESKClient> Client;
    std::vector<std::string> Events;
};

} // namespace vesk::test

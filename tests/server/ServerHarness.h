#pragma once
// What the server's tests share: scripted clients (test peers with a bare window, support/Peer.h)
// in processes of their own, and a server in this process whose events are written down in order,
// one line each.
#include "ChildProcess.h"
#include "PercentCode.h"
#include "Platform.h"
#include "vesk/server/VESKServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

// What the scripted client printed for one command.
struct Outcome {
    std::vector<std::string> Lines;    // everything since the previous command ended
    std::vector<std::string> Received; // the name= of each message received, "data" for data
    bool Delivered = false;            // the command's last send was delivered
    long long Result = 0;              // what the receiver answered to it
};

class ScriptedClient {
public:
    explicit ScriptedClient(std::string_view Session = "chat");
    desktop::HWND Handle() const { return FHandle; }
    pid_t Pid() const { return FProcess.Pid(); }
    // Runs one command and waits until it is done, handling this thread's messages meanwhile.
    Outcome Do(const std::string& Command);
    // A line for a handler that waits in the client, which reads it without answering.
    void Tell(std::string_view Line) { FProcess.Send(Line); }
    void Kill() { FProcess.Kill(); }

private:
    ChildProcess FProcess;
    desktop::HWND FHandle = 0;
    size_t FConsumed = 0;
};

class ServerTest : public testing::Test {
protected:
    ServerTest();

    // A scripted client of session "chat" (or another), whose handle shows as Label in events.
    ScriptedClient& AddClient(const std::string& Label, std::string_view Session = "chat");
    // Activates the server and forgets what its start-up left at every client.
    void Activate();
    // Logs the client in, expects acceptance, and forgets the events it raised.
    void LogIn(ScriptedClient& Client, const std::string& Name, const std::string& Text = "secret",
               const std::string& Kind = "chat");
    // "to=<the server's handle>"
    std::string To() const;
    std::string Label(int64_t Handle) const;
    std::string CodeName(uint32_t Code) const;

    std::vector<std::unique_ptr<ScriptedClient>> Clients;
    std::map<desktop::HWND, std::string> Labels;
    std::vector<std::string> Events;
    bool RecordSends = false; // OnSendTimeOut and OnAfterSend too
    std::unique_ptr<TVESKServer> Server;
};

} // namespace vesk::test

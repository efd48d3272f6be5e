#pragma once
// The test peer: one program that every suite starts and scripts (PeerScript.h has its language).
// Each argument is a command, run in order; then it runs the lines of its standard input while it
// handles its messages, and ends at the end of input or at "exit". A script that is wrong ends it
// with status 2.
//
// What it can hold, each made by a command: bare windows ("window"), whose procedure prints what
// arrives and behaves as told; one component, an endpoint or a server of a session ("endpoint",
// "server"), which prints its events; and the process itself, which can be made to hog memory or
// descriptors, to sleep, or to stop handling its messages.
#include "PeerScript.h"
#include "vesk/desktop/Desktop.h"
#include "vesk/server/VESKServer.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {

class TestPeer {
public:
    explicit TestPeer(LineReader& Input) : FInput(Input) {}

    // Runs one command and prints the line that ends it; false for "exit".
    bool Run(const PeerCommand& Command);
    // Whether the peer handles its messages now ("hold" stops it, "release" goes on).
    bool Pumping() const { return !FHolding; }

    static void Say(const std::string& Line);
    [[noreturn]] static void Die(const std::string& Why);

private:
    // What the procedure of the bare windows does with each message.
    struct TBehaviour {
        bool Echo = true; // answer WParam, else Answer
        desktop::LRESULT Answer = 0;
        int BusyMs = 0;
        bool SendBack = false;
        desktop::UINT SendBackMsg = 0, SendBackFlags = 0, SendBackTimeout = 0;
        bool Destroy = false, Throw = false, Die = false, Stall = false;
    };

    // Each returns the words of the line that ends the command. The commands of one area each:
    // the bare windows, the sends of messages written by hand, the process, the component; none
    // when the verb is not one of the area's.
    std::string Execute(const PeerCommand& Command);
    std::optional<std::string> WindowCommand(const PeerCommand& Command);
    std::optional<std::string> SendCommand(const PeerCommand& Command);
    std::optional<std::string> ProcessCommand(const PeerCommand& Command);
    std::optional<std::string> ResourceCommand(const PeerCommand& Command); // not on Windows
    std::optional<std::string> ComponentCommand(const PeerCommand& Command);

    void Procedure(desktop::HWND Self, desktop::TMessage& Message);
    std::string Describe(desktop::HWND Self, const desktop::TMessage& Message) const;
    std::string NameOf(const desktop::TMessage& Message) const;
    void Stall();
    void React(const std::string& Name);

    std::string Sent(desktop::LRESULT Ok, desktop::DWORD_PTR Result);
    desktop::HWND Self() const { return FWindows.empty() ? 0 : FWindows.front(); }
    desktop::UINT IdOf(const std::string& Name) const;
    void SendCopyData(const PeerCommand& Command);
    void SendData(const PeerCommand& Command);

    void MakeComponent(const PeerCommand& Command, bool Server);
    void AttachEvents(TVESKBase& Endpoint);
    void AttachServerEvents(TVESKServer& Server);
    void OnText(int32_t From);

    LineReader& FInput;
    std::vector<desktop::HWND> FWindows;
    TBehaviour FBehaviour;
    std::vector<std::pair<std::string, std::string>> FReactions; // message name, command
    bool FHolding = false;
    desktop::UINT FSession = 0;
    std::array<desktop::UINT, 8> FIds{};
    bool FDelivered = false;
    long long FResult = 0;

    std::unique_ptr<TVESKBase> FComponent;
    TVESKServer* FServer = nullptr; // FComponent, when it is a server
    std::set<std::string> FRefused;
    long long FReplyCode = -1, FLingerMs = 0;
    int FLogIns = 0, FLogOuts = 0, FTexts = 0, FRefusals = 0, FShorts = 0;

    std::vector<int> FHogged;
    int FLockedFile = -1;
    std::unique_ptr<desktop::DesktopMonitor> FMonitor;
};

} // namespace vesk::test

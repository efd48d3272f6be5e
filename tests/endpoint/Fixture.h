#pragma once
// What the endpoint suites share: a session, endpoints of it, and the scripted peer process.
#include "ChildProcess.h"
#include "EventRecorder.h"
#include "Platform.h"
#include "RawWindow.h"

#include "vesk/endpoint/VESKBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vesk::test {

inline constexpr const char* Session = "endpoint-tests";

// An endpoint of the test session, active unless asked otherwise.
inline std::unique_ptr<TVESKBase> MakeEndpoint(bool Active = true) {
    auto Endpoint = std::make_unique<TVESKBase>(nullptr);
    Endpoint->SessionName = Session;
    Endpoint->SetActive(Active);
    return Endpoint;
}

// The test peer hosting one active endpoint of the test session.
class Peer {
public:
    Peer() : process({TEST_PEER_PATH, std::string("endpoint session=") + Session}) {
        std::string Ready = process.WaitLine("done endpoint");
        Handle = std::stoi(Field(Ready, "handle"));
        Pid = std::stoi(Field(Ready, "pid"));
    }
    // Runs one command and waits for the line that ends it, pumping this thread meanwhile.
    std::string Run(const std::string& Command) {
        process.Send(Command);
        return process.WaitLine("done " + Command.substr(0, Command.find(' ')));
    }
    // The next event line the peer printed, without its "event " prefix.
    std::string NextEvent() { return process.WaitLine("event ").substr(6); }

    ChildProcess process;
    int32_t Handle = 0;
    int Pid = 0;
};

} // namespace vesk::test

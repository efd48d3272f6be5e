// The test peer's main loop and the dispatch of its commands (Peer.h).
#include "Peer.h"

#include "PeerInput.h"
#include "PercentCode.h"
#include "vesk/protocol/ProtocolNames.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vesk::test {

void TestPeer::Say(const std::string& Line) {
    std::fputs((Line + "\n").c_str(), stdout);
    // Standard output is fully buffered when it is a pipe, so without the flush a test could wait
    // for a line that is still in the buffer.
    std::fflush(stdout);
}

void TestPeer::Die(const std::string& Why) {
    std::fprintf(stderr, "peer: %s\n", Why.c_str());
    std::exit(2);
}

bool TestPeer::Run(const PeerCommand& Command) {
    // Ends the process at once, so "exit" has no "done" line for a test to wait for.
    if (Command.Verb == "exit") std::exit(static_cast<int>(Command.Number("code")));
    Say("done " + Command.Verb + Execute(Command));
    return true;
}

std::string TestPeer::Execute(const PeerCommand& Command) {
    const std::string& Verb = Command.Verb;
    if (Verb == "nop") return "";
    if (Verb == "repeat") {
        // The rest of the line is parsed and run afresh each round, and the words it returns are
        // dropped; only the state after the last round is reported. With n=0 nothing runs.
        for (long long I = Command.Number("n"); I > 0; --I) Execute(ParseCommand(Command.Rest));
        return Sent(FDelivered, static_cast<desktop::DWORD_PTR>(FResult));
    }
    if (Verb == "on") {
        FReactions.emplace_back(Command.Text("msg"), Command.Rest);
        return "";
    }
    if (Verb == "session") {
        FSession = desktop::RegisterWindowMessageA(Command.Text("name"));
        // FIds follows the order of ProtocolNames and has room for eight ids, so a longer list
        // needs a larger array.
        for (size_t I = 0; I < ProtocolNames.size(); ++I)
            FIds[I] = desktop::RegisterWindowMessageA(ProtocolNames[I]);
        if (FSession == 0) Die("cannot register the session: " + desktop::LastError());
        return " id=" + std::to_string(FSession);
    }
    for (auto Area : {
             &TestPeer::WindowCommand, &TestPeer::SendCommand, &TestPeer::ProcessCommand,
#if !defined(_WIN32)
                 &TestPeer::ResourceCommand,
#endif
                 &TestPeer::ComponentCommand
         }) {
        // The first area that knows the verb answers it. ComponentCommand also declines while
        // there is no component, so "stats" before "endpoint" or "server" ends the peer with
        // status 2.
        if (std::optional<std::string> Words = (this->*Area)(Command)) return *Words;
    }
    Die("unknown command: " + Verb);
}

} // namespace vesk::test

namespace {

// Commands from standard input, while handling messages.
void Serve(vesk::test::TestPeer& Peer, vesk::test::LineReader& Input) {
    using namespace vesk;
    for (std::string Line;;) {
        // Lines already available are all run before this loop handles messages or waits.
        if (Input.Next(Line)) {
            Peer.Run(test::ParseCommand(Line));
            continue;
        }
        if (Input.Ended()) return;
        if (test::WaitForInputOrMessages(Peer.Pumping())) desktop::ProcessMessages();
    }
}

} // namespace

int main(int argc, char** argv) {
    // Declared before the peer, which keeps a reference to it.
    vesk::test::LineReader Input;
    vesk::test::TestPeer Peer(Input);
    for (int I = 1; I < argc; ++I) Peer.Run(vesk::test::ParseCommand(argv[I]));
    Serve(Peer, Input);
    return 0;
}

// The peer the endpoint tests start: one active TVESKBase of the session named on the command
// line, scripted by lines on standard input. It prints "ready handle=H pid=P", then "event ..." for
// each event of its endpoint and one line after each command. Exits non-zero on any error.
#include "EventRecorder.h"
#include "TestWidget.h"

#include "vesk/desktop/Desktop.h"
#include "vesk/endpoint/VESKBase.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace vesk;

namespace {

// std::endl flushes each line; the parent process waits for single lines, and a buffered one would
// leave it waiting.
void Print(const std::string& line) {
    std::cout << line << std::endl;
}

// Takes two digits per byte, so "4142" gives "AB". A single digit left at the end is ignored, and
// an empty string gives no bytes.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

desktop::HWND Window(long long handle) {
    return static_cast<desktop::HWND>(handle);
}

// Setting commands change the endpoint or the reply state, and later sends or incoming texts use
// them. Everything runs on one thread, so a command that sleeps also stops the endpoint from
// answering.
class Peer {
public:
    explicit Peer(const std::string& session) : endpoint(nullptr) {
        endpoint.SessionName = session;
        // Active before the recorder is attached, so no "event ActiveChanged" is printed ahead of
        // the "ready" line.
        endpoint.SetActive(true);
        recorder.Echo = [](const std::string& e) { Print("event " + e); };
        recorder.Attach(endpoint);
        // Has to follow Attach, which assigns every event and would overwrite this handler.
        endpoint.OnTextMessage = [this](TObject*, int32_t from, const std::string&,
                                        const std::string& msg) { OnText(from, msg); };
    }

    // Runs one command; false for "quit".
    bool Run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        // Each command but "quit" takes a number first: the target window for sends, the value for
        // settings. A missing number leaves 0.
        long long to = 0;
        in >> command >> to;
        if (command == "quit") return false;
        if (command == "flag")
            endpoint.TimeOutFlag = static_cast<TSendTimeOutFlag>(to);
        else if (command == "timeout")
            endpoint.TimeOut = static_cast<int32_t>(to);
        else if (command == "reply")
            replyCode = to;
        else if (command == "linger")
            lingerMs = to;
        else if (command == "busy")
            Busy(to);
        else if (command == "short")
            Short(in, to);
        else if (command == "text")
            Text(in, to);
        else if (command == "widget")
            Widget(in, to);
        else if (command == "rawshort")
            RawShort(in, to);
        else if (command == "rawdata")
            RawData(in, to);
        else
            throw std::runtime_error("unknown command: " + command);
        // Commands that do not send through the endpoint, the raw ones included, repeat the result
        // of the last send that did.
        Print("done " + command + " result=" + std::to_string(endpoint.SendResult()));
        return true;
    }

    TVESKBase endpoint;

private:
    void OnText(int32_t from, const std::string& msg) {
        recorder.Add("Text from=" + std::to_string(from) + " msg=" + msg);
        // Sleeps inside the handler without pumping, so the sender gets its answer only afterwards
        // and may time out first.
        if (lingerMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
        // Zero is a valid reply code, so a negative value stands for no reply. The reply is sent
        // from inside the handler, before the incoming message has been answered.
        if (replyCode >= 0) {
            endpoint.SendIPCMessage(from, static_cast<uint32_t>(replyCode));
            Print("replied");
        }
    }
    void Busy(long long ms) {
        // Printed before the sleep, so the parent knows from which moment this window no longer
        // answers.
        Print("busy");
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void Short(std::istream& in, long long to) {
        uint32_t code = 0;
        in >> code;
        endpoint.SendIPCMessage(static_cast<int32_t>(to), code);
    }
    void Text(std::istream& in, long long to) {
        // Reads one word: "text 12 hello world" sends only "hello".
        std::string text;
        in >> text;
        endpoint.SendIPCMessage(static_cast<int32_t>(to), text);
    }
    void Widget(std::istream& in, long long to) {
        test::TTestWidget widget(nullptr);
        in >> widget.Caption >> widget.Count;
        widget.Enabled = false;
        endpoint.SendIPCMessage(static_cast<int32_t>(to), widget);
    }
    // A message written by hand, claiming any sender.
    void RawShort(std::istream& in, long long to) {
        // The full message number, to which nothing is added: code 5 has to be given as 1029.
        desktop::UINT msg = 0;
        long long lparam = 0;
        in >> msg >> lparam;
        Delivered(desktop::SendMessageTimeoutA(Window(to), msg, endpoint.SessionMsg(),
                                               static_cast<desktop::LPARAM>(lparam),
                                               desktop::SMTO_NORMAL, 10000, &answer));
    }
    void RawData(std::istream& in, long long to) {
        // Goes unchecked into the envelope's first field, where it can claim any sender whatever
        // the payload holds.
        unsigned long long claimed = 0;
        std::string hex;
        in >> claimed >> hex;
        std::string bytes = FromHex(hex);
        // An empty payload is sent as a null pointer with size 0.
        desktop::COPYDATASTRUCT envelope{claimed, static_cast<uint32_t>(bytes.size()),
                                         bytes.empty() ? nullptr : bytes.data()};
        Delivered(desktop::SendMessageTimeoutA(
            Window(to), desktop::WM_COPYDATA, endpoint.SessionMsg(),
            reinterpret_cast<desktop::LPARAM>(&envelope), desktop::SMTO_NORMAL, 10000, &answer));
    }
    void Delivered(desktop::LRESULT delivered) {
        // Prints 1 if the window processed the message within the ten seconds and 0 if the call
        // failed or timed out.
        Print("raw delivered=" + std::to_string(delivered != 0));
    }

    test::EventRecorder recorder;
    desktop::DWORD_PTR answer = 0;
    long long replyCode = -1;
    long long lingerMs = 0;
};

// Pumps the desktop until a whole line has arrived on standard input; "" when it closed.
std::string NextLine() {
    // Kept between calls because one read may bring several lines or part of one. After "a\nb\n"
    // the first call returns "a" and the next returns "b" without polling.
    static std::string pending;
    for (;;) {
        if (size_t end = pending.find('\n'); end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        // Waits without limit on standard input and on the desktop together, so the endpoint keeps
        // answering messages while no command comes.
        pollfd fds[2] = {{0, POLLIN, 0}, {desktop::MessageFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) throw std::runtime_error("poll failed");
        if (fds[1].revents & POLLIN) desktop::ProcessMessages();
        // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and ends the
        // loop instead of polling forever.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) return {};
            pending.append(buffer, static_cast<size_t>(n));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: endpoint_peer <session>\n";
        return 2;
    }
    try {
        Peer peer(argv[1]);
        Print("ready handle=" + std::to_string(peer.endpoint.Handle()) +
              " pid=" + std::to_string(getpid()));
        // An empty line ends the program just as closed input or "quit" does, with exit code 0.
        for (std::string line = NextLine(); !line.empty() && peer.Run(line); line = NextLine()) {}
    } catch (const std::exception& e) {
        std::cerr << "endpoint_peer: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

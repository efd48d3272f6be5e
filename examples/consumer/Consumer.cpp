// A program that uses the library as any other dependency: a server and a client of its own, in
// one process, on one thread. The client logs in, sends a text, and the server answers it.
#include <vesk/VESKUnit.h>

#include <iostream>
#include <string>

using namespace vesk;

int main() {
    TVESKServer Server(nullptr);
    Server.SessionName = "consumer";
    Server.OnTextMessage = [&](TObject*, int32_t From, const std::string&,
                               const std::string& Text) {
        Server.SendIPCMessage(From, "welcome, " + Text);
    };
    Server.SetActive(true);

    TVESKClient Client(nullptr);
    Client.SessionName = "consumer";
    Client.ClientName = "alice";
    std::string Answer;
    Client.OnTextMessage = [&](TObject*, int32_t, const std::string&, const std::string& Text) {
        Answer = Text;
    };
    Client.SetActive(true);
    if (Client.LogIn("", 1000) != lrAccepted) {
        std::cerr << "consumer: the server did not accept the log-in\n";
        return 1;
    }
    Client.SendIPCMessage(Client.ServerHandle(), "alice");
    std::cout << "vesk " << VESK_VERSION << ": " << (Answer.empty() ? "no answer" : Answer) << '\n';
    return Answer == "welcome, alice" ? 0 : 1;
}

#pragma once
// The two sides that the event-loop examples run, each in a process of its own: a server that
// sends every logged-in client "tick N" each time the loop's timer fires, and a client that logs
// in and takes the ticks as they reach it through the loop. The loops only wait: on
// desktop::MessageFd, for messages, and on a timer; the roles do the rest.
#include <vesk/VESKUnit.h>

#include <string>
#include <sys/types.h>

struct TTickerServer {
    TTickerServer();
    void Tick(); // sends the next tick to every client
    vesk::TVESKServer Server{nullptr};
    bool ClientLeft = false; // the loop ends then
    int Ticks = 0;
};

struct TTickerClient {
    explicit TTickerClient(std::string Name);
    // Logs in once a server has started; logs out after the third tick.
    void AfterMessages();
    vesk::TVESKClient Client{nullptr};
    bool ServerStarted = false;
    int Received = 0;
    bool Done() const { return Received >= 3 && !Client.LoggedIn(); }
};

// Runs this program again as the server: Self is argv[0], the server's argument "server".
pid_t StartServer(const char* Self);
// Waits for the server to end; true when it ended well.
bool ServerEndedWell(pid_t Server);

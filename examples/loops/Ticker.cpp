/*
 * Implements both roles as state that callbacks change and the loop acts on. The server's callback
 * only notes that a client left; the client's callbacks note a server's start and count ticks, and
 * AfterMessages, which the loop must call after each ProcessMessages, turns those notes into
 * log-in and log-out. The callbacks capture this, so neither object may be moved or copied once
 * built.
 */
#include "Ticker.h"

#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;

constexpr const char* Session = "ticker";

TTickerServer::TTickerServer() {
    Server.SessionName = Session;
    Server.OnClientLogOut = [this](TObject*, TVESKClientItem*) { ClientLeft = true; };
    Server.SetActive(true);
}

void TTickerServer::Tick() {
    std::string Text = "tick " + std::to_string(++Ticks);
    for (const auto& Item : Server.Clients())
        Server.SendIPCMessage(static_cast<int32_t>(Item->Handle), Text);
}

TTickerClient::TTickerClient(std::string Name) {
    Client.SessionName = Session;
    Client.ClientName = std::move(Name);
    Client.OnServerStartUp = [this](TObject*) { ServerStarted = true; };
    Client.OnTextMessage = [this](TObject*, int32_t, const std::string&, const std::string& Text) {
        std::cout << Client.ClientName << " got '" << Text << "' through its loop\n";
        ++Received;
    };
    Client.SetActive(true);
}

// The log-in and log-out are sends of their own, made here after the loop's handling of a
// message and not inside the handler of the start-up broadcast or of a tick.
void TTickerClient::AfterMessages() {
    if (ServerStarted && !Client.LoggedIn() && Received == 0) {
        // Cleared before the attempt, so one start-up gives one log-in; if that fails, the next
        // start-up allows another.
        ServerStarted = false;
        Client.LogIn("", 1000);
    }
    if (Received >= 3 && Client.LoggedIn()) Client.LogOut();
}

pid_t StartServer(const char* Self) {
    char* const Arguments[] = {const_cast<char*>(Self), const_cast<char*>("server"), nullptr};
    pid_t Server = 0;
    if (posix_spawn(&Server, Self, nullptr, nullptr, Arguments, environ) != 0) return 0;
    return Server;
}

// A Server of 0, from a failed StartServer, gives false: waitpid then returns a child's id or -1,
// not 0.
bool ServerEndedWell(pid_t Server) {
    int Status = 0;
    return waitpid(Server, &Status, 0) == Server && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

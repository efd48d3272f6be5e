// A client and a server whose messages arrive through a GLib main loop: g_unix_fd_add watches
// desktop::MessageFd and calls ProcessMessages whenever it turns readable.
#include "Ticker.h"

#include <glib-unix.h>
#include <glib.h>

#include <functional>
#include <iostream>
#include <string_view>

using namespace vesk;

namespace {

// The callbacks get its address as their data, so it must stay in place while Run's sources exist.
struct TLoop {
    GMainLoop* Main = g_main_loop_new(nullptr, false);
    std::function<bool()> AfterMessages; // false ends the loop
    ~TLoop() { g_main_loop_unref(Main); }
};

gboolean MessagesWaiting(gint, GIOCondition, gpointer Data) {
    auto* Loop = static_cast<TLoop*>(Data);
    desktop::ProcessMessages();
    if (!Loop->AfterMessages()) g_main_loop_quit(Loop->Main);
    return G_SOURCE_CONTINUE;
}

gboolean GiveUp(gpointer Data) {
    std::cerr << "glib_loop: no end after 10 s\n";
    g_main_loop_quit(static_cast<TLoop*>(Data)->Main);
    // The source is kept although the loop is ending: Run removes it by its id, and GLib complains
    // about an id whose source is already gone.
    return G_SOURCE_CONTINUE;
}

gboolean NextTick(gpointer Ticker) {
    static_cast<TTickerServer*>(Ticker)->Tick();
    return G_SOURCE_CONTINUE;
}

// Blocks until AfterMessages returns false or the limit strikes. It does not say which, so main
// judges by the ticker's own state.
void Run(TLoop& Loop, std::function<bool()> AfterMessages) {
    Loop.AfterMessages = std::move(AfterMessages);
    guint Watch = g_unix_fd_add(desktop::MessageFd(), G_IO_IN, MessagesWaiting, &Loop);
    guint Limit = g_timeout_add_seconds(10, GiveUp, &Loop);
    g_main_loop_run(Loop.Main);
    g_source_remove(Watch);
    g_source_remove(Limit);
}

} // namespace

int main(int argc, char** argv) {
    TLoop Loop;
    if (argc > 1 && std::string_view(argv[1]) == "server") {
        TTickerServer Ticker;
        guint Timer = g_timeout_add(50, NextTick, &Ticker);
        Run(Loop, [&] { return !Ticker.ClientLeft; });
        // The timer holds the address of Ticker and must go before it does.
        g_source_remove(Timer);
        return Ticker.ClientLeft ? 0 : 1;
    }
    TTickerClient Ticker("glib");
    // The client is already active here, so it can hear the start-up of the server, which is what
    // makes it log in.
    pid_t Server = StartServer(argv[0]);
    Run(Loop, [&] { return Ticker.AfterMessages(), !Ticker.Done(); });
    return ServerEndedWell(Server) && Ticker.Done() ? 0 : 1;
}

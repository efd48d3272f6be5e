// A client and a server whose messages arrive through a libuv loop: a uv_poll_t watches
// desktop::MessageFd, which it does not own, and calls ProcessMessages whenever it is readable.
#include "Ticker.h"

#include <uv.h>

#include <functional>
#include <iostream>
#include <string_view>

using namespace vesk;

namespace {

// The handles live inside the struct and libuv keeps their addresses, so it must not move while
// they are open.
struct TLoop {
    uv_loop_t Loop{};
    uv_poll_t Messages{};
    uv_timer_t Limit{};
    std::function<bool()> AfterMessages; // false ends the loop
    TLoop() { uv_loop_init(&Loop); }
    // Closing the loop succeeds only when no handle is left, which is why main runs it once more
    // after Run.
    ~TLoop() { uv_loop_close(&Loop); }
};

void MessagesWaiting(uv_poll_t* Poll, int, int) {
    auto* Loop = static_cast<TLoop*>(Poll->data);
    desktop::ProcessMessages();
    if (!Loop->AfterMessages()) uv_stop(&Loop->Loop);
}

void GiveUp(uv_timer_t* Timer) {
    std::cerr << "uv_loop: no end after 10 s\n";
    uv_stop(Timer->loop);
}

// Blocks until AfterMessages returns false or the limit strikes. The uv_close calls at the end
// only ask for closing; it completes in the caller's next uv_run.
void Run(TLoop& Loop, std::function<bool()> AfterMessages) {
    Loop.AfterMessages = std::move(AfterMessages);
    uv_poll_init(&Loop.Loop, &Loop.Messages, desktop::MessageFd());
    Loop.Messages.data = &Loop;
    uv_poll_start(&Loop.Messages, UV_READABLE, MessagesWaiting);
    uv_timer_init(&Loop.Loop, &Loop.Limit);
    // Fires once after 10000 ms; the repeat of 0 means no second time.
    uv_timer_start(&Loop.Limit, GiveUp, 10000, 0);
    uv_run(&Loop.Loop, UV_RUN_DEFAULT);
    uv_close(reinterpret_cast<uv_handle_t*>(&Loop.Messages), nullptr);
    uv_close(reinterpret_cast<uv_handle_t*>(&Loop.Limit), nullptr);
}

} // namespace

int main(int argc, char** argv) {
    TLoop Loop;
    if (argc > 1 && std::string_view(argv[1]) == "server") {
        TTickerServer Ticker;
        uv_timer_t Timer{};
        uv_timer_init(&Loop.Loop, &Timer);
        Timer.data = &Ticker;
        uv_timer_start(
            &Timer, [](uv_timer_t* T) { static_cast<TTickerServer*>(T->data)->Tick(); }, 50, 50);
        Run(Loop, [&] { return !Ticker.ClientLeft; });
        uv_close(reinterpret_cast<uv_handle_t*>(&Timer), nullptr);
        // Timer lies in this block, so its closing has to complete before the return; with no
        // handle left open, this run ends by itself.
        uv_run(&Loop.Loop, UV_RUN_DEFAULT); // lets the closed handles go
        return Ticker.ClientLeft ? 0 : 1;
    }
    TTickerClient Ticker("libuv");
    pid_t Server = StartServer(argv[0]);
    // The comma runs AfterMessages first, so a log-out made there already counts in Done and ends
    // the loop in the same round.
    Run(Loop, [&] { return Ticker.AfterMessages(), !Ticker.Done(); });
    uv_run(&Loop.Loop, UV_RUN_DEFAULT);
    return ServerEndedWell(Server) && Ticker.Done() ? 0 : 1;
}

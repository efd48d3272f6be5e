#pragma once
// The raw twin of the clients' throughput: clients that each send the bytes of a library text
// over a blocking SOCK_SEQPACKET socket and wait for a reply as large as the desktop's, and one
// server that takes them as an event loop does (epoll, one message per ready socket, the reply).
// What the kernel allows many clients and one server, without the library. Both run as processes
// of their own, driven by lines on standard input, like the library's roles of client_bench.
#include <cstddef>

namespace vesk::bench {

// Serves until standard input ends; on each line prints the count of requests taken so far.
int RunRawThroughputServer();

// Connects to the raw server; on each line sends count requests, one at a time, and prints
// "sent".
int RunRawThroughputClient(size_t Count);

} // namespace vesk::bench

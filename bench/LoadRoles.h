#pragma once
// The processes of the load benchmark, each this program started again with a role, scripted by
// lines on standard input while it pumps its messages; each answers a command with one line.
//
//   --load-server SESSION          -> ready pid=P
//       report                     -> report texts= blocks= corrupted= duplicated= gaps=
//                                     logins= logouts= clients=
//       reset | answer             forgets what it has received, and from now on answers each
//                                  text with a short message to its sender (answer) or not
//                                  -> reset
//   --load-client SESSION INDEX    logs in as "cINDEX"  -> ready pid=P (or failed ...)
//       texts N [MS] | blocks N [MS]
//                                  N messages of 64 or 32768 bytes, numbered on from the last,
//                                  each with a time-out of MS (30000)
//                                  -> sent count= failed= slowest_us= answers=
//       churn SECONDS              until then: a new client logs in, sends 20 texts and 4
//                                  blocks, and is destroyed -> churned cycles= failed= refused=
//
// The server checks every message it gets: its bytes, and that each client's messages of a kind
// arrive once each, in order.
namespace vesk::bench {

inline constexpr const char* kLoadSession = "load-bench";

// Serves as a child when argv names a role (the process then ends); returns when it names none.
void RunLoadRole(int Argc, char** Argv);

// Raises this process's limit on open descriptors as far as it may go.
void RaiseDescriptorLimit();

} // namespace vesk::bench

#pragma once
// Taking up what peers send to this thread's windows, and running window procedures.
#include "desktop/Types.h"

#include "desktop/linux/ThreadState.h"

#include <exception>

namespace vesk::desktop {

// Serves one ready socket of the thread's message set: accepts a connection or takes up one
// message. Returns 1 when a message was handled, 0 when something else was done (a connection
// accepted or closed, a message dropped), -1 when there was nothing to do after all.
int ServeReady(ThreadState& thread, int fd);

// Runs window's procedure on message as sent by the process sender. Nothing thrown gets past it.
void Deliver(ThreadState& thread, WindowRecord& window, TMessage& message, pid_t sender);

// Hands an exception that left a window procedure to the process's hook (ExceptionHook.h).
void ReportUnhandledException(std::exception_ptr error) noexcept;

} // namespace vesk::desktop

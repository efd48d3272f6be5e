#pragma once
// The desktop: window messaging between the applications of one user.
//
// This layer gives the library the platform operations it was written against: registered
// message names shared by every process, hidden windows owned by a thread, and synchronous sends
// between them (SendMessageA, SendMessageTimeoutA, broadcasts, WM_COPYDATA), with the message loop
// that handles what arrives (see Window.h, Send.h, MessageLoop.h). On Windows these are user32's
// own. On Linux a desktop is a private directory and each window a socket in it
// (DesktopDirectory.h, which only the Linux backend offers). A monitor can watch the desktop's
// traffic where the backend offers one (Monitor.h).
//
// It must not know of anything built on it: no sessions, servers, clients, protocol names or
// records. What it checks is its own: who may connect (the desktop's user only), and that every
// frame is well formed before anything acts on it.
#include "vesk/desktop/ExceptionHook.h"
#include "vesk/desktop/LastError.h"
#include "vesk/desktop/MessageLoop.h"
#include "vesk/desktop/MessageNames.h"
#include "vesk/desktop/Monitor.h"
#include "vesk/desktop/Send.h"
#include "vesk/desktop/Types.h"
#include "vesk/desktop/Window.h"

#if !defined(_WIN32)
#include "vesk/desktop/DesktopDirectory.h"
#endif

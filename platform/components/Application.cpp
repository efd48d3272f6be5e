/*
 * Runs the message loop and gives exceptions that reach the desktop layer one place to end up. Run
 * and ProcessMessages both install the hook before they handle a message. The hook rethrows what
 * it is given, because HandleException works on the exception being handled; that sorts it by type
 * and passes it to OnException or prints it to stderr.
 */
#include "vesk/components/Application.h"

#include "vesk/desktop/Desktop.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace vesk {

// Made with new and not deleted here, so that the reference stays good while static objects are
// destroyed at exit.
TApplication& Application = *new TApplication(nullptr);

namespace {
void ShowException(const char* Message) {
    std::fprintf(stderr, "%s\n", Message);
}
} // namespace

const TClass& TApplication::ClassInfo() {
    static const TClass Class = TClass::Of<TApplication, TComponent>("TApplication");
    return Class;
}

void TApplication::Run() {
    HookExceptions();
    while (!FTerminated) {
        desktop::WaitMessage(desktop::kWaitForever);
        desktop::ProcessMessages();
    }
}

void TApplication::ProcessMessages() {
    HookExceptions();
    desktop::ProcessMessages();
}

void TApplication::HandleException(TObject* Sender) {
    // With no exception being handled, the bare throw below would end the program.
    if (!std::current_exception()) return;
    try {
        throw;
    } catch (Exception& E) {
        if (OnException)
            OnException(Sender, E);
        else
            ShowException(E.Message().c_str());
    } catch (const std::exception& E) {
        ShowException(E.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
}

void TApplication::HookExceptions() {
    if (FHooked) return;
    FHooked = true;
    desktop::SetUnhandledExceptionHook([this](std::exception_ptr Raised) {
        // The outer try takes whatever HandleException lets out, such as an exception from an
        // OnException handler, so that nothing leaves the hook.
        try {
            try {
                std::rethrow_exception(Raised);
            } catch (...) {
                HandleException(this);
            }
        } catch (const std::exception& E) {
            ShowException(E.what());
        } catch (...) {
            ShowException("Unknown exception");
        }
    });
}

} // namespace vesk

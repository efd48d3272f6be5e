#pragma once
// TApplication drives the desktop's message loop for an application and is where exceptions that
// leave a window procedure end up. There is one, Application; it lives for the whole process and
// is never destroyed, so components given to it as owner are freed only by DestroyComponents.
#include "vesk/Export.h"
#include "vesk/components/Component.h"
#include "vesk/components/Exception.h"

#include <functional>

namespace vesk {

using TApplicationExceptionEvent = std::function<void(TObject* Sender, Exception& E)>;

class VESK_API TApplication : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    // Handles messages as they arrive until Terminate is called.
    void Run();
    // Handles every message waiting now, then returns.
    void ProcessMessages();
    // Makes Run return once the message being handled is done.
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }

    // Exceptions of the framework's Exception class go to OnException; without a handler, and for
    // every other exception, the message is printed to standard error. Call it from a catch block.
    void HandleException(TObject* Sender);
    TApplicationExceptionEvent OnException;

private:
    // Makes the desktop pass exceptions that leave window procedures to HandleException. Done on
    // first use of the loop, not at start-up, so that no order of static initialisation matters.
    void HookExceptions();

    bool FTerminated = false;
    bool FHooked = false;
};

extern VESK_API TApplication& Application;

} // namespace vesk

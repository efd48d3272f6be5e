#pragma once
// What leaves the window procedures of this process while one of these lives: the desktop hands
// every such exception to the process's hook (desktop::SetUnhandledExceptionHook), and this keeps
// the what() of each, in order. The default hook is back once it is gone.
#include <functional>
#include <string>
#include <vector>

namespace vesk::test {

class EscapedExceptions {
public:
    EscapedExceptions();
    ~EscapedExceptions();
    EscapedExceptions(const EscapedExceptions&) = delete;
    EscapedExceptions& operator=(const EscapedExceptions&) = delete;

    // One line for each exception caught: its what(), or "not an exception" for anything else.
    std::vector<std::string> Messages;
    // Called as each one arrives, before it is kept.
    std::function<void()> OnCaught;
};

} // namespace vesk::test

/*
 * Registers a desktop hook that rethrows each exception it is handed to learn its type and records
 * the text; the hook captures this, so the destructor has to take it out.
 */
#include "EscapedExceptions.h"

#include "vesk/desktop/Desktop.h"

#include <exception>

namespace vesk::test {

EscapedExceptions::EscapedExceptions() {
    desktop::SetUnhandledExceptionHook([this](std::exception_ptr Error) {
        if (OnCaught) OnCaught();
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception& E) {
            Messages.push_back(E.what());
        } catch (...) {
            Messages.push_back("not an exception");
        }
    });
}

EscapedExceptions::~EscapedExceptions() {
    desktop::SetUnhandledExceptionHook(nullptr);
}

} // namespace vesk::test

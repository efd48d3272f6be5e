#pragma once
// Steps of an operation that must all run whatever an event raises in one of them, so that the
// state the library promises after the operation never depends on the application's handlers.
#include <exception>

namespace vesk {

// Runs the steps in order; once all have run, the first exception that one of them raised leaves.
template <class... Steps>
void RunEveryStep(Steps&&... steps) {
    std::exception_ptr first;
    auto run = [&first](auto& step) {
        try {
            step();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    };
    (run(steps), ...);
    if (first) std::rethrow_exception(first);
}

} // namespace vesk

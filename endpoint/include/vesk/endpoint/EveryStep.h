#pragma once
// Steps of an operation that must all run whatever an event raises in one of them, so that the
// state the library promises after the operation never depends on the application's handlers.
#include <exception>

namespace vesk {

// Runs the steps in order; once all have run, the first exception that one of them raised leaves.
template <class... TSteps>
void RunEveryStep(TSteps&&... Steps) {
    std::exception_ptr First;
    auto Run = [&First](auto& Step) {
        try {
            Step();
        } catch (...) {
            if (!First) First = std::current_exception();
        }
    };
    (Run(Steps), ...);
    if (First) std::rethrow_exception(First);
}

} // namespace vesk

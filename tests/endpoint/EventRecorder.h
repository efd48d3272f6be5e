#pragma once
// Records every event of an endpoint as one line, so a test asserts the exact sequence of events.
#include "vesk/endpoint/VESKBase.h"

#include <functional>
#include <string>
#include <vector>

namespace vesk::test {

class EventRecorder {
public:
    // Assigns every event of Endpoint; a test may unassign or replace single ones afterwards.
    void Attach(TVESKBase& Endpoint);
    void Add(std::string Event) {
        if (Echo) Echo(Event);
        Events.push_back(std::move(Event));
    }
    void Clear() { Events.clear(); }

    std::vector<std::string> Events;
    // Called with each event as it is recorded (the peer program prints them).
    std::function<void(const std::string&)> Echo;
};

} // namespace vesk::test

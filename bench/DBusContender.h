#pragma once
// D-Bus as a user would pick it for a synchronous call: a method call with a byte-array argument
// through the session bus to a peer that owns a name, answered by an empty method return.
#include <string>
#include <string_view>

struct DBusConnection;

namespace vesk::bench {

// The named peer, run as a process of its own on the session bus.
[[noreturn]] void ServeDBus();

class DBusCaller {
public:
    // Throws std::runtime_error when the session bus cannot be reached.
    DBusCaller();
    ~DBusCaller();
    DBusCaller(const DBusCaller&) = delete;
    DBusCaller& operator=(const DBusCaller&) = delete;

    // Calls the peer with the payload and blocks for its return; false, with Error() saying why,
    // on failure.
    bool RoundTrip(std::string_view Payload);
    const std::string& Error() const { return error_; }

private:
    DBusConnection* bus_;
    std::string error_;
};

} // namespace vesk::bench

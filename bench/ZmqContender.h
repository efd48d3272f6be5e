#pragma once
// ZeroMQ as a user would pick it for a synchronous call: REQ/REP over ipc://, an empty reply.
#include <string>
#include <string_view>

namespace vesk::bench {

// The REP side, run as a peer process: answers every request with an empty message.
[[noreturn]] void ServeZmq(const std::string& Address);

class ZmqRequester {
public:
    // Throws std::runtime_error when it cannot connect.
    explicit ZmqRequester(const std::string& Address);
    ~ZmqRequester();
    ZmqRequester(const ZmqRequester&) = delete;
    ZmqRequester& operator=(const ZmqRequester&) = delete;

    // Sends the payload and waits for the reply; false, with Error() saying why, on failure.
    bool RoundTrip(std::string_view Payload);
    std::string Error() const;

private:
    void* context_;
    void* socket_;
};

} // namespace vesk::bench

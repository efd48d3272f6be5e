#include "ZmqContender.h"

#include "PeerProcess.h"

#include <cerrno>
#include <stdexcept>
#include <zmq.h>

namespace vesk::bench {

void ServeZmq(const std::string& address) {
    void* context = zmq_ctx_new();
    void* socket = zmq_socket(context, ZMQ_REP);
    if (zmq_bind(socket, address.c_str()) != 0)
        FailPeer("zmq_bind " + address + ": " + zmq_strerror(errno));
    AnnounceReady(address);
    zmq_msg_t request;
    zmq_msg_init(&request);
    while (zmq_msg_recv(&request, socket, 0) >= 0)
        if (zmq_send(socket, "", 0, 0) < 0) break;
    FailPeer(std::string("zmq peer: ") + zmq_strerror(errno));
}

ZmqRequester::ZmqRequester(const std::string& address)
    : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_REQ)) {
    // A peer that died would leave a REQ socket waiting for ever.
    int waitMs = 10000;
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &waitMs, sizeof waitMs);
    if (zmq_connect(socket_, address.c_str()) != 0)
        throw std::runtime_error("zmq_connect " + address + ": " + zmq_strerror(zmq_errno()));
}

ZmqRequester::~ZmqRequester() {
    zmq_close(socket_);
    zmq_ctx_term(context_);
}

bool ZmqRequester::RoundTrip(std::string_view payload) {
    char reply;
    return zmq_send(socket_, payload.data(), payload.size(), 0) >= 0 &&
           zmq_recv(socket_, &reply, sizeof reply, 0) >= 0;
}

std::string ZmqRequester::Error() const {
    if (zmq_errno() == EAGAIN) return "no reply from the ZeroMQ peer within 10 s";
    return std::string("ZeroMQ: ") + zmq_strerror(zmq_errno());
}

} // namespace vesk::bench

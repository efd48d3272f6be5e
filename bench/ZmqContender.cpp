/*
 * Sends a request and waits for an empty reply over ZeroMQ. REQ and REP sockets demand strict
 * alternation, so each side pairs every receive with a send. The peer announces itself after its
 * bind.
 */
#include "ZmqContender.h"

#include "PeerProcess.h"

#include <cerrno>
#include <stdexcept>
#include <zmq.h>

namespace vesk::bench {

void ServeZmq(const std::string& Address) {
    void* Context = zmq_ctx_new();
    void* Socket = zmq_socket(Context, ZMQ_REP);
    if (zmq_bind(Socket, Address.c_str()) != 0)
        FailPeer("zmq_bind " + Address + ": " + zmq_strerror(errno));
    AnnounceReady(Address);
    zmq_msg_t Request;
    zmq_msg_init(&Request);
    // Receiving into the same message releases its earlier content; the loop ends only on an
    // error.
    while (zmq_msg_recv(&Request, Socket, 0) >= 0)
        if (zmq_send(Socket, "", 0, 0) < 0) break;
    FailPeer(std::string("zmq peer: ") + zmq_strerror(errno));
}

ZmqRequester::ZmqRequester(const std::string& Address)
    : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_REQ)) {
    // A peer that died would leave a REQ socket waiting for ever.
    int WaitMs = 10000;
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &WaitMs, sizeof WaitMs);
    if (zmq_connect(socket_, Address.c_str()) != 0)
        throw std::runtime_error("zmq_connect " + Address + ": " + zmq_strerror(zmq_errno()));
}

ZmqRequester::~ZmqRequester() {
    // zmq_ctx_term blocks while a socket is open, so the socket closes first.
    zmq_close(socket_);
    zmq_ctx_term(context_);
}

bool ZmqRequester::RoundTrip(std::string_view Payload) {
    char Reply;
    // An empty reply returns 0, which counts as success.
    return zmq_send(socket_, Payload.data(), Payload.size(), 0) >= 0 &&
           zmq_recv(socket_, &Reply, sizeof Reply, 0) >= 0;
}

std::string ZmqRequester::Error() const {
    // Reads the last error, so call it right after the failed RoundTrip, on the same thread.
    if (zmq_errno() == EAGAIN) return "no reply from the ZeroMQ peer within 10 s";
    return std::string("ZeroMQ: ") + zmq_strerror(zmq_errno());
}

} // namespace vesk::bench

/*
 * Provides both ends of a blocking D-Bus call on the session bus. ServeDBus takes the well-known
 * name, announces itself and then answers calls until the bus disconnects, while a DBusCaller
 * sends bytes to that name and waits for the reply. Both use the same name, path, interface and
 * method constants, and the server announces only after owning the name, so a caller that waits
 * for that line finds its peer.
 */
#include "DBusContender.h"

#include "PeerProcess.h"

#include <dbus/dbus.h>
#include <stdexcept>

namespace vesk::bench {

namespace {

constexpr const char* kName = "org.vesk.PeersBench";
constexpr const char* kPath = "/org/vesk/PeersBench";
constexpr const char* kInterface = "org.vesk.PeersBench";
constexpr const char* kMethod = "Take";
constexpr int kTimeoutMs = 10000;

// A private connection, so that closing it is ours to do.
DBusConnection* ConnectSessionBus(std::string& Error) {
    DBusError Failure;
    dbus_error_init(&Failure);
    DBusConnection* Bus = dbus_bus_get_private(DBUS_BUS_SESSION, &Failure);
    // The text belongs to Failure and is released by dbus_error_free, so it is copied first.
    if (Bus == nullptr) Error = Failure.message;
    dbus_error_free(&Failure);
    return Bus;
}

void Answer(DBusConnection* Bus, DBusMessage* Call) {
    const unsigned char* Bytes = nullptr;
    int Count = 0;
    // On success Bytes points into Call, so it is not freed here and is valid only while Call
    // lives.
    DBusMessage* Reply =
        dbus_message_get_args(Call, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &Bytes, &Count,
                              DBUS_TYPE_INVALID)
            ? dbus_message_new_method_return(Call)
            : dbus_message_new_error(Call, DBUS_ERROR_INVALID_ARGS, "expected a byte array");
    dbus_connection_send(Bus, Reply, nullptr);
    dbus_message_unref(Reply);
}

} // namespace

void ServeDBus() {
    std::string Error;
    DBusConnection* Bus = ConnectSessionBus(Error);
    if (Bus == nullptr) FailPeer("D-Bus peer: " + Error);
    // Without queueing, a name already owned elsewhere fails at once instead of leaving this
    // process waiting behind the owner.
    if (dbus_bus_request_name(Bus, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        FailPeer(std::string("D-Bus peer: cannot own the name ") + kName);
    AnnounceReady(kName);
    while (dbus_connection_read_write(Bus, -1)) {
        // One read can bring in several messages, so the queue is drained before blocking again.
        // Messages other than the expected call, such as the bus's own signals, are dropped
        // unanswered.
        while (DBusMessage* Message = dbus_connection_pop_message(Bus)) {
            if (dbus_message_is_method_call(Message, kInterface, kMethod)) Answer(Bus, Message);
            dbus_message_unref(Message);
        }
        dbus_connection_flush(Bus);
    }
    FailPeer("D-Bus peer: the bus went away");
}

DBusCaller::DBusCaller() : bus_(ConnectSessionBus(error_)) {
    if (bus_ == nullptr) throw std::runtime_error("cannot reach the D-Bus session bus: " + error_);
}

DBusCaller::~DBusCaller() {
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

bool DBusCaller::RoundTrip(std::string_view Payload) {
    DBusMessage* Call = dbus_message_new_method_call(kName, kPath, kInterface, kMethod);
    auto Bytes = reinterpret_cast<const unsigned char*>(Payload.data());
    dbus_message_append_args(Call, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &Bytes, int(Payload.size()),
                             DBUS_TYPE_INVALID);
    DBusError Failure;
    dbus_error_init(&Failure);
    // An error reply from the peer also comes back as null with Failure filled in, just like the
    // 10000 ms time-out.
    DBusMessage* Reply =
        dbus_connection_send_with_reply_and_block(bus_, Call, kTimeoutMs, &Failure);
    dbus_message_unref(Call);
    if (Reply == nullptr)
        error_ = Failure.message;
    else
        dbus_message_unref(Reply);
    dbus_error_free(&Failure);
    return Reply != nullptr;
}

} // namespace vesk::bench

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
DBusConnection* ConnectSessionBus(std::string& error) {
    DBusError failure;
    dbus_error_init(&failure);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &failure);
    if (bus == nullptr) error = failure.message;
    dbus_error_free(&failure);
    return bus;
}

void Answer(DBusConnection* bus, DBusMessage* call) {
    const unsigned char* bytes = nullptr;
    int count = 0;
    DBusMessage* reply =
        dbus_message_get_args(call, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &bytes, &count,
                              DBUS_TYPE_INVALID)
            ? dbus_message_new_method_return(call)
            : dbus_message_new_error(call, DBUS_ERROR_INVALID_ARGS, "expected a byte array");
    dbus_connection_send(bus, reply, nullptr);
    dbus_message_unref(reply);
}

} // namespace

void ServeDBus() {
    std::string error;
    DBusConnection* bus = ConnectSessionBus(error);
    if (bus == nullptr) FailPeer("D-Bus peer: " + error);
    if (dbus_bus_request_name(bus, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        FailPeer(std::string("D-Bus peer: cannot own the name ") + kName);
    AnnounceReady(kName);
    while (dbus_connection_read_write(bus, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            if (dbus_message_is_method_call(message, kInterface, kMethod)) Answer(bus, message);
            dbus_message_unref(message);
        }
        dbus_connection_flush(bus);
    }
    FailPeer("D-Bus peer: the bus went away");
}

DBusCaller::DBusCaller() : bus_(ConnectSessionBus(error_)) {
    if (bus_ == nullptr) throw std::runtime_error("cannot reach the D-Bus session bus: " + error_);
}

DBusCaller::~DBusCaller() {
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

bool DBusCaller::RoundTrip(std::string_view payload) {
    DBusMessage* call = dbus_message_new_method_call(kName, kPath, kInterface, kMethod);
    auto bytes = reinterpret_cast<const unsigned char*>(payload.data());
    dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &bytes, int(payload.size()),
                             DBUS_TYPE_INVALID);
    DBusError failure;
    dbus_error_init(&failure);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus_, call, kTimeoutMs, &failure);
    dbus_message_unref(call);
    if (reply == nullptr)
        error_ = failure.message;
    else
        dbus_message_unref(reply);
    dbus_error_free(&failure);
    return reply != nullptr;
}

} // namespace vesk::bench

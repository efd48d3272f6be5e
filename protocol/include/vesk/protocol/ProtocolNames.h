#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace vesk {

// Registered by every endpoint at creation, in this order; the ids land in the endpoint's members
// MsgConnectRequest, MsgConnectResponse, MsgLogInAccept, MsgLogInRefuse, MsgRequestRefused,
// MsgLogOut, MsgShutDown and MsgStartUp.
inline constexpr std::array<std::string_view, 8> ProtocolNames = {
    "VESKConnectRequest", "VESKConnectResponse", "VESKLogInAccept", "VESKLogInRefuse",
    "VESKRequestRefused", "VESKLogOut",          "VESKShutDown",    "VESKStartUp",
};

// The protocol messages, in the order of their names above.
enum class TProtocolMessage : uint8_t {
    ConnectRequest,
    ConnectResponse,
    LogInAccept,
    LogInRefuse,
    RequestRefused,
    LogOut,
    ShutDown,
    StartUp
};

} // namespace vesk

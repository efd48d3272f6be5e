#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace vesk {

// The send policy; for the three timed policies the ordinal is the desktop's SMTO_ flag.
enum TSendTimeOutFlag : uint8_t { toNormal, toBlock, toAbortIfHung, toInfinite };

constexpr std::array<std::string_view, 4> EnumNames(TSendTimeOutFlag) {
    return {"toNormal", "toBlock", "toAbortIfHung", "toInfinite"};
}

// The outcome of a log-in; written and read by the client role only.
enum TLastResult : uint8_t {
    lrAccepted,
    lrRefused,
    lrNotAvailable,
    lrNotActive,
    lrResponse,
    lrTwice
};

constexpr std::array<std::string_view, 6> EnumNames(TLastResult) {
    return {"lrAccepted", "lrRefused", "lrNotAvailable", "lrNotActive", "lrResponse", "lrTwice"};
}

} // namespace vesk

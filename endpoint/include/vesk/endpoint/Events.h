#pragma once
#include "vesk/Export.h"
#include "vesk/components/Component.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Strings.h"
#include "vesk/protocol/VESKBuffer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

// The endpoint's event types. Handles are the peer's window handle as a signed 32-bit number;
// FromHandle is 0 for a short message.
using TOnIPCBuffer = std::function<void(TObject* Sender, int32_t FromHandle, PVESKBuffer Data)>;
using TOnStringList = std::function<void(TObject* Sender, int32_t FromHandle,
                                         const std::string& Service, TStrings* Strings)>;
using TOnTextMessage = std::function<void(TObject* Sender, int32_t FromHandle,
                                          const std::string& Service, const std::string& Msg)>;
using TOnComponent =
    std::function<void(TObject* Sender, int32_t FromHandle, const std::string& Service,
                       TComponent* Component, bool& CanDelete)>;
using TOnComponentError =
    std::function<void(TObject* Sender, int32_t FromHandle, const std::string& Service,
                       const std::string& ClassName, const std::string& Component, Exception& E)>;
using TOnShortMessage = std::function<void(TObject* Sender, uint32_t Msg)>;
using TExceptionEvent = std::function<void(TObject* Sender, int32_t ClientHandle, Exception& E)>;

// A typed send whose payload does not fit the record: nothing was sent.
class VESK_API EVESKPayloadTooLarge : public Exception {
public:
    EVESKPayloadTooLarge(size_t Size, size_t Limit);
};

} // namespace vesk

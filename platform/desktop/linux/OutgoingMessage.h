#pragma once
// One message as this thread sends it, to one window or to many: the request's header and the
// bytes that go with it. Small WM_COPYDATA bytes are written straight from the caller's memory,
// large ones from a sealed memory file (DataFile.h).
#include "vesk/desktop/Types.h"

#include "linux/Clock.h"
#include "linux/Frame.h"

#include <cstddef>
#include <memory>

namespace vesk::desktop {

class OutgoingMessage {
public:
    OutgoingMessage() = default;
    ~OutgoingMessage();
    OutgoingMessage(const OutgoingMessage&) = delete;
    OutgoingMessage& operator=(const OutgoingMessage&) = delete;

    // Fills the message from its parts. A WM_COPYDATA takes its envelope from LParam. False when
    // the envelope is unsound or the file cannot be made (LastError says which).
    bool Prepare(UINT Msg, WPARAM WParam, LPARAM LParam, TimePoint Deadline);

    // Copies the inline bytes out of the caller's memory, which may change before they are
    // written (a nested procedure composing its next message there); false when out of memory.
    bool KeepOwnCopy();

    const frame::RequestHeader& Head() const { return head_; } // Seq is each window's own
    const void* Data() const { return data_; }
    size_t DataSize() const { return dataSize_; }
    int File() const { return file_; }

private:
    frame::RequestHeader head_{};
    const void* data_ = nullptr; // inline bytes: the caller's, or once it must wait, copy_
    size_t dataSize_ = 0;
    int file_ = -1; // the memory file holding large bytes, owned
    std::unique_ptr<std::byte[]> copy_;
};

} // namespace vesk::desktop

#pragma once
// A bare desktop window that keeps a copy of every message it receives and answers with Answer.
#include "vesk/desktop/Desktop.h"

#include <string>
#include <vector>

namespace vesk::test {

struct ReceivedMessage {
    desktop::UINT Msg;
    desktop::WPARAM WParam;
    desktop::LPARAM LParam;
    // Of a WM_COPYDATA message: the envelope and a copy of the bytes it carried.
    uintptr_t DwData = 0;
    uint32_t CbData = 0;
    std::string Bytes;
};

class RawWindow {
public:
    RawWindow();
    ~RawWindow();
    RawWindow(const RawWindow&) = delete;
    RawWindow& operator=(const RawWindow&) = delete;

    desktop::HWND Handle() const { return FHandle; }
    int32_t Target() const { return static_cast<int32_t>(FHandle); }

    desktop::LRESULT Answer = 0;
    std::vector<ReceivedMessage> Received;

private:
    desktop::HWND FHandle;
};

} // namespace vesk::test

#include "RawWindow.h"

#include <stdexcept>

namespace vesk::test {

RawWindow::RawWindow() {
    FHandle = desktop::AllocateHWnd([this](desktop::TMessage& m) {
        ReceivedMessage r{m.Msg, m.WParam, m.LParam, 0, 0, {}};
        if (m.Msg == desktop::WM_COPYDATA) {
            const auto* envelope = reinterpret_cast<const desktop::COPYDATASTRUCT*>(m.LParam);
            r.DwData = envelope->dwData;
            r.CbData = envelope->cbData;
            r.Bytes.assign(static_cast<const char*>(envelope->lpData), envelope->cbData);
        }
        Received.push_back(std::move(r));
        m.Result = Answer;
    });
    if (FHandle == 0) throw std::runtime_error("cannot make a window: " + desktop::LastError());
}

RawWindow::~RawWindow() {
    desktop::DeallocateHWnd(FHandle);
}

} // namespace vesk::test

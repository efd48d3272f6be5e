/*
 * Each message is recorded before the answer is set, so Received keeps them in order of arrival;
 * the handler captures this, so the window must not outlive the object.
 */
#include "RawWindow.h"

#include <stdexcept>

namespace vesk::test {

RawWindow::RawWindow() {
    FHandle = desktop::AllocateHWnd([this](desktop::TMessage& M) {
        ReceivedMessage R{M.Msg, M.WParam, M.LParam, 0, 0, {}};
        if (M.Msg == desktop::WM_COPYDATA) {
            const auto* Envelope = reinterpret_cast<const desktop::COPYDATASTRUCT*>(M.LParam);
            R.DwData = Envelope->dwData;
            R.CbData = Envelope->cbData;
            // Copied now, because the envelope and its data are valid only while this message is
            // being handled.
            R.Bytes.assign(static_cast<const char*>(Envelope->lpData), Envelope->cbData);
        }
        Received.push_back(std::move(R));
        M.Result = Answer;
    });
    if (FHandle == 0) throw std::runtime_error("cannot make a window: " + desktop::LastError());
}

RawWindow::~RawWindow() {
    desktop::DeallocateHWnd(FHandle);
}

} // namespace vesk::test

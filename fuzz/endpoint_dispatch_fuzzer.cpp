// The receive dispatch fed with arbitrary envelopes: whatever arrives, it must neither crash nor
// read beyond the bytes that came. The first byte chooses a data message (the rest is the record
// as it arrived) or a short message (the rest is its number).
#include "vesk/endpoint/VESKBase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace vesk;

namespace {

TVESKBase* Receiver = nullptr;
// Another window of this process, the claimed sender of short messages.
desktop::HWND Other = 0;
size_t Touched = 0;

void Touch(std::string_view bytes) {
    for (char c : bytes) Touched += static_cast<unsigned char>(c);
}

void AssignEvents(TVESKBase& e) {
    e.OnStringList = [](TObject*, int32_t, const std::string& s, TStrings* l) {
        Touch(s);
        for (int i = 0; i < l->Count(); ++i) Touch((*l)[i]);
    };
    e.OnTextMessage = [](TObject*, int32_t, const std::string& s, const std::string& m) {
        Touch(s);
        Touch(m);
    };
    e.OnIPCBuffer = [](TObject*, int32_t, PVESKBuffer d) {
        Touch(d->Service.View());
        Touch(d->DataKind.View());
        Touch(d->Payload());
    };
    e.OnComponent = [](TObject*, int32_t, const std::string& s, TComponent* c, bool&) {
        Touch(s);
        Touch(c->ClassName());
    };
    e.OnComponentError = [](TObject*, int32_t, const std::string&, const std::string& c,
                            const std::string& t, Exception&) {
        Touch(c);
        Touch(t);
    };
    e.OnShortMessage = [](TObject*, uint32_t m) { Touched += m; };
    e.OnException = [](TObject*, int32_t, Exception& x) { Touch(x.Message()); };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string desktop = "/tmp/vesk-fuzz-XXXXXX";
    if (mkdtemp(desktop.data()) == nullptr) std::abort();
    setenv("VESK_DESKTOP", desktop.c_str(), 1);
    Receiver = new TVESKBase(nullptr);
    Receiver->SessionName = "fuzz";
    Receiver->SetActive(true);
    AssignEvents(*Receiver);
    Other = desktop::AllocateHWnd([](desktop::TMessage&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool isData = data[0] & 1;
    ++data;
    --size;
    desktop::HWND self = Receiver->Handle();
    if (isData) {
        // A copy of exactly the bytes that arrived, so any read beyond them is caught.
        std::unique_ptr<char[]> bytes(size ? new char[size] : nullptr);
        if (size) std::memcpy(bytes.get(), data, size);
        desktop::COPYDATASTRUCT envelope{self, static_cast<uint32_t>(size), bytes.get()};
        desktop::SendMessageA(self, desktop::WM_COPYDATA, Receiver->SessionMsg(),
                              reinterpret_cast<desktop::LPARAM>(&envelope));
    } else {
        uint32_t msg = 0;
        std::memcpy(&msg, data, size < 4 ? size : 4);
        // Only a WM_COPYDATA whose LParam is an envelope ever arrives.
        if (msg == desktop::WM_COPYDATA) return 0;
        desktop::SendMessageA(self, msg, Receiver->SessionMsg(), Other);
    }
    return 0;
}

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

void Touch(std::string_view Bytes) {
    for (char C : Bytes) Touched += static_cast<unsigned char>(C);
}

void AssignEvents(TVESKBase& E) {
    E.OnStringList = [](TObject*, int32_t, const std::string& S, TStrings* L) {
        Touch(S);
        for (int I = 0; I < L->Count(); ++I) Touch((*L)[I]);
    };
    E.OnTextMessage = [](TObject*, int32_t, const std::string& S, const std::string& M) {
        Touch(S);
        Touch(M);
    };
    E.OnIPCBuffer = [](TObject*, int32_t, PVESKBuffer D) {
        Touch(D->Service.View());
        Touch(D->DataKind.View());
        Touch(D->Payload());
    };
    E.OnComponent = [](TObject*, int32_t, const std::string& S, TComponent* C, bool&) {
        Touch(S);
        Touch(C->ClassName());
    };
    E.OnComponentError = [](TObject*, int32_t, const std::string&, const std::string& C,
                            const std::string& T, Exception&) {
        Touch(C);
        Touch(T);
    };
    E.OnShortMessage = [](TObject*, uint32_t M) { Touched += M; };
    E.OnException = [](TObject*, int32_t, Exception& X) { Touch(X.Message()); };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string Desktop = "/tmp/vesk-fuzz-XXXXXX";
    if (mkdtemp(Desktop.data()) == nullptr) std::abort();
    setenv("VESK_DESKTOP", Desktop.c_str(), 1);
    Receiver = new TVESKBase(nullptr);
    Receiver->SessionName = "fuzz";
    Receiver->SetActive(true);
    AssignEvents(*Receiver);
    Other = desktop::AllocateHWnd([](desktop::TMessage&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    bool IsData = Data[0] & 1;
    ++Data;
    --Size;
    desktop::HWND Self = Receiver->Handle();
    if (IsData) {
        // A copy of exactly the bytes that arrived, so any read beyond them is caught.
        std::unique_ptr<char[]> Bytes(Size ? new char[Size] : nullptr);
        if (Size) std::memcpy(Bytes.get(), Data, Size);
        desktop::COPYDATASTRUCT Envelope{Self, static_cast<uint32_t>(Size), Bytes.get()};
        desktop::SendMessageA(Self, desktop::WM_COPYDATA, Receiver->SessionMsg(),
                              reinterpret_cast<desktop::LPARAM>(&Envelope));
    } else {
        uint32_t Msg = 0;
        std::memcpy(&Msg, Data, Size < 4 ? Size : 4);
        // Only a WM_COPYDATA whose LParam is an envelope ever arrives.
        if (Msg == desktop::WM_COPYDATA) return 0;
        desktop::SendMessageA(Self, Msg, Receiver->SessionMsg(), Other);
    }
    return 0;
}

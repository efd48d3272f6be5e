// Creation, destruction, activation and the published property table of the endpoint.
#include "vesk/endpoint/VESKBase.h"

#include "vesk/protocol/ProtocolNames.h"

namespace vesk {

TVESKBase::TVESKBase(TComponent* AOwner) : TComponent(AOwner) {
    if (IsDesigning()) return;
    // A name the desktop refuses now stays 0 until activation, which tries again.
    RegisterProtocolNames();
    // The window calls through the virtual WndProc, so a role's override receives every message.
    FHandle = desktop::AllocateHWnd([this](desktop::TMessage& Message) { WndProc(Message); });
    if (FHandle == 0) throw Exception("Cannot Allocate Window Handle");
    desktop::SetWindowGoneHandler(FHandle, [this](desktop::HWND Gone) { HearWindowGone(Gone); });
}

TVESKBase::~TVESKBase() {
    Destroying();
    if (FHandle != 0) desktop::DeallocateHWnd(FHandle);
}

void TVESKBase::SetActive(bool Value) {
    if (Value == FActive) return;
    // Registered before anything changes, so that a refused name leaves the endpoint as it was.
    if (Value) FSessionMsg = RegisterSession();
    FActive = Value;
    if (!IsDestroying() && OnActiveChanged) OnActiveChanged(this);
}

namespace {

// A name as an error message shows it: whole when short.
std::string Quoted(std::string_view Name) {
    constexpr size_t Shown = 40;
    return "'" + std::string(Name.substr(0, Shown)) + (Name.size() > Shown ? "...'" : "'");
}

} // namespace

std::string_view TVESKBase::RegisterProtocolNames() {
    uint32_t* Ids[] = {&MsgConnectRequest, &MsgConnectResponse, &MsgLogInAccept, &MsgLogInRefuse,
                       &MsgRequestRefused, &MsgLogOut,          &MsgShutDown,    &MsgStartUp};
    static_assert(std::size(Ids) == ProtocolNames.size());
    for (size_t I = 0; I < ProtocolNames.size(); ++I) {
        if (*Ids[I] == 0) *Ids[I] = desktop::RegisterWindowMessageA(ProtocolNames[I]);
        if (*Ids[I] == 0) return ProtocolNames[I];
    }
    return {};
}

// Every name that the desktop refuses comes back as 0, so endpoints of different sessions would
// meet under it: activation fails instead, naming the desktop's reason.
uint32_t TVESKBase::RegisterSession() {
    if (std::string_view Refused = IsDesigning() ? "" : RegisterProtocolNames(); !Refused.empty())
        throw Exception("Cannot register the protocol name " + Quoted(Refused) + ": " +
                        desktop::LastError());
    uint32_t Id = desktop::RegisterWindowMessageA(SessionName);
    if (Id == 0 && !SessionName.empty())
        throw Exception("Cannot register the session name " + Quoted(SessionName) + ": " +
                        desktop::LastError());
    return Id;
}

const TClass& TVESKBase::ClassInfo() {
    static const TClass Info =
        TClass::Of<TVESKBase, TComponent>("TVESKBase")
            .Property("TimeOut", &TVESKBase::StoredTimeOut, &TVESKBase::SetStoredTimeOut)
            .Property("TimeOutFlag", &TVESKBase::TimeOutFlag)
            .Property("Service", &TVESKBase::Service, "")
            .Property("SessionName", &TVESKBase::SessionName, "")
            .Property("Active", &TVESKBase::Active, &TVESKBase::SetActive)
            .Property("OnActiveChanged", &TVESKBase::OnActiveChanged)
            .Property("OnStringList", &TVESKBase::OnStringList)
            .Property("OnTextMessage", &TVESKBase::OnTextMessage)
            .Property("OnShortMessage", &TVESKBase::OnShortMessage)
            .Property("OnIPCBuffer", &TVESKBase::OnIPCBuffer)
            .Property("OnComponent", &TVESKBase::OnComponent)
            .Property("OnComponentError", &TVESKBase::OnComponentError)
            .Property("OnException", &TVESKBase::OnException)
            .Property("OnSendTimeOut", &TVESKBase::OnSendTimeOut)
            .Property("OnAfterSend", &TVESKBase::OnAfterSend)
            .Property("OnRequestRefused", &TVESKBase::OnRequestRefused);
    return Info;
}


} // namespace vesk

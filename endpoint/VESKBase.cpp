// Creation, destruction, activation and the published property table of the endpoint.
#include "endpoint/VESKBase.h"

#include "protocol/ProtocolNames.h"

namespace vesk {

TVESKBase::TVESKBase(TComponent* AOwner) : TComponent(AOwner) {
    if (IsDesigning()) return;
    uint32_t* ids[] = {&MsgConnectRequest, &MsgConnectResponse, &MsgLogInAccept, &MsgLogInRefuse,
                       &MsgRequestRefused, &MsgLogOut,          &MsgShutDown,    &MsgStartUp};
    static_assert(std::size(ids) == ProtocolNames.size());
    for (size_t i = 0; i < ProtocolNames.size(); ++i)
        *ids[i] = desktop::RegisterWindowMessageA(ProtocolNames[i]);
    // The window calls through the virtual WndProc, so a role's override receives every message.
    FHandle = desktop::AllocateHWnd([this](desktop::TMessage& Message) { WndProc(Message); });
    if (FHandle == 0) throw Exception("Cannot Allocate Window Handle");
}

TVESKBase::~TVESKBase() {
    Destroying();
    if (FHandle != 0) desktop::DeallocateHWnd(FHandle);
}

void TVESKBase::SetActive(bool Value) {
    if (Value == FActive) return;
    FActive = Value;
    if (Value) FSessionMsg = desktop::RegisterWindowMessageA(SessionName);
    if (!IsDestroying() && OnActiveChanged) OnActiveChanged(this);
}

const TClass& TVESKBase::ClassInfo() {
    static const TClass info = TClass::Of<TVESKBase, TComponent>("TVESKBase")
                                   .Property("TimeOut", &TVESKBase::TimeOut)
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
    return info;
}

// Form files create endpoints by class name.
static const bool Registered = (RegisterClass<TVESKBase>(), true);

} // namespace vesk

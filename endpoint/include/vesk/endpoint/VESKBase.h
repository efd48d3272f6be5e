#pragma once
// TVESKBase, one endpoint of a session: it owns a hidden window of the desktop, joins a session by
// name when switched active, sends short and data messages under its time-out policy, and turns
// each received message into at most one application event. The server and client roles derive
// from it; it knows nothing of them.
#include "vesk/Export.h"
#include "vesk/components/Class.h"
#include "vesk/components/Component.h"
#include "vesk/desktop/Desktop.h"
#include "vesk/endpoint/Events.h"
#include "vesk/endpoint/ReceivedMessage.h"
#include "vesk/endpoint/SendTimeOutFlag.h"
#include "vesk/protocol/VESKBuffer.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vesk {

class VESK_API TVESKBase : public TComponent {
public:
    // Registers the protocol names and creates the window, except in design mode. Raises
    // Exception("Cannot Allocate Window Handle") when the desktop refuses the window.
    explicit TVESKBase(TComponent* AOwner);
    ~TVESKBase() override;

    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    // Published, in this order. A negative TimeOut is refused: a form file that stores one fails
    // to load, and a timed send under one raises, sending nothing.
    int32_t TimeOut = 1000;
    TSendTimeOutFlag TimeOutFlag = toNormal;
    std::string Service;
    std::string SessionName;
    bool Active() const { return FActive; }
    // Activation raises, leaving the endpoint inactive, when the desktop refuses to register
    // SessionName or a protocol name: two refused names would share the id 0. Only the empty
    // SessionName is 0 by right.
    virtual void SetActive(bool Value);
    TNotifyEvent OnActiveChanged;
    TOnStringList OnStringList;
    TOnTextMessage OnTextMessage;
    TOnShortMessage OnShortMessage;
    TOnIPCBuffer OnIPCBuffer;
    TOnComponent OnComponent;
    TOnComponentError OnComponentError;
    TExceptionEvent OnException;
    TNotifyEvent OnSendTimeOut;
    TNotifyEvent OnAfterSend;
    TNotifyEvent OnRequestRefused;

    desktop::HWND Handle() const { return FHandle; }
    uint32_t SessionMsg() const { return FSessionMsg; }
    // What the receiver answered to the last send that reached the desktop: 0 after a failure,
    // and 0 from every endpoint, so only SendDelivered tells the two apart.
    desktop::LRESULT SendResult() const { return FSendResult; }
    // Whether the last send that reached the desktop was delivered. Under toInfinite a window
    // that answers 0 and is then gone at once counts as not delivered.
    bool SendDelivered() const { return FSendDelivered; }

    // The registered protocol ids; 0 in design mode.
    uint32_t MsgConnectRequest = 0;
    uint32_t MsgConnectResponse = 0;
    uint32_t MsgLogInAccept = 0;
    uint32_t MsgLogInRefuse = 0;
    uint32_t MsgRequestRefused = 0;
    uint32_t MsgLogOut = 0;
    uint32_t MsgShutDown = 0;
    uint32_t MsgStartUp = 0;

    // One-shot: the caller has written SendBuffer().Service itself; the next typed send keeps it.
    bool ServicePreset = false;
    TVESKBuffer& SendBuffer() { return FSendBuffer.Record; }

    // Sends. None returns a value: see SendResult, OnSendTimeOut and OnAfterSend.
    void SendIPCMessage(int32_t ToHandle, uint32_t Msg);
    void SendIPCBuffer(int32_t ToHandle, PVESKBuffer Buffer);
    void InternalSendWindowMessage(int32_t ToHandle, uint32_t Msg, desktop::WPARAM WParam,
                                   desktop::LPARAM LParam);
    void RefuseRequest(int32_t ToHandle);

    // Typed sends; each raises EVESKPayloadTooLarge, sending nothing, when the payload would not
    // fit the record's 32768 bytes.
    void SendIPCMessage(int32_t ToHandle, const void* Source, uint16_t Size,
                        std::string_view ServiceName, std::string_view DataKind);
    void SendIPCMessage(int32_t ToHandle, std::string_view Text);
    void SendIPCMessage(int32_t ToHandle, const TStrings& Strings);
    void SendIPCMessage(int32_t ToHandle, std::initializer_list<std::string_view> Lines);
    void SendIPCMessage(int32_t ToHandle, const TComponent& Component);

    // The component's text form, and a component rebuilt from one (into Instance, or a new one of
    // the class the text names, without owner, that the caller then owns).
    std::string ComponentToString(const TComponent& Component);
    TComponent* StringToComponent(const std::string& Value, TComponent* Instance);

    // Every message of the window arrives here, in the most-derived override. The endpoint's own
    // is the receive dispatch: short messages reach it with their whole number.
    virtual void WndProc(desktop::TMessage& Message);

protected:
    // A role's own cases for a message that passed the filters: true when they consumed it,
    // false hands it to the receive dispatch.
    using TRoleCases = std::function<bool(const TReceivedMessage& Received)>;
    // What a role's WndProc runs: the message decoded once; the end-session query answered in
    // every state; then, for a message the filters admit (active, of this session, not from this
    // endpoint itself, not being destroyed, its claimed sender a window of the process that sent
    // it, and for a data message a record that holds together), under the one guard, Cases and,
    // for what they do not consume, the receive dispatch. A short message's code is its number
    // less WM_USER, whatever it is, 17 and 74 included.
    void Receive(desktop::TMessage& Message, const TRoleCases& Cases);

    // The handle that the guard reports an exception of a role's own handling with, the peer
    // being the message's sender or the window that has gone: the peer itself, unless a role
    // says otherwise. An exception of the receive dispatch is reported as the dispatch does.
    virtual int32_t ClientHandleFor(desktop::HWND Peer) const { return static_cast<int32_t>(Peer); }

    // A window that this endpoint sent to is no longer a window: a send to it failed for that
    // reason, or the desktop saw it go. A role lets go of it; the endpoint keeps no peers.
    virtual void WindowGone(desktop::HWND) {}

    TLastResult LastResult = lrAccepted;

private:
    void Receive(desktop::TMessage& Message, uint32_t CodeBase, const TRoleCases& Cases);
    TReceivedMessage Decode(const desktop::TMessage& Message, uint32_t CodeBase) const;
    bool Admits(const TReceivedMessage& Received) const;
    void Dispatch(const TReceivedMessage& Received);
    void DispatchData(const TVESKBuffer& Record, int32_t FromHandle);
    void ReceiveComponent(int32_t FromHandle, const TVESKBuffer& Record);
    // Reports E to OnException, or raises it again when OnException is unassigned.
    void ReportException(Exception& E, int32_t ClientHandle);
    void HearWindowGone(desktop::HWND Gone);
    // Registers the protocol names not registered yet; the first the desktop refuses, or "".
    std::string_view RegisterProtocolNames();
    uint32_t RegisterSession();
    void ReportSend(desktop::HWND Target, bool Timed, bool Gone);
    int32_t StoredTimeOut() const { return TimeOut; }
    void SetStoredTimeOut(int32_t Value);
    void WriteLabels(std::string_view ServiceName, std::string_view DataKind);
    void WritePayload(std::string_view Payload);

    desktop::HWND FHandle = 0;
    uint32_t FSessionMsg = 0;
    desktop::LRESULT FSendResult = 0;
    bool FSendDelivered = false;
    bool FActive = false;
    TVESKBufferStorage FSendBuffer;
};

} // namespace vesk

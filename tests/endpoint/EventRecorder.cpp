/*
 * Turns the events of an endpoint into lines of text, each made of the event's name followed by
 * its arguments as "key=value" parts. The handlers all pass their line to Add, so the record keeps
 * the order in which events were raised. They hold a pointer to the recorder, which must stay in
 * place as long as the endpoint can raise an event.
 */
#include "EventRecorder.h"

namespace vesk::test {

void EventRecorder::Attach(TVESKBase& Endpoint) {
    // The handlers copy these two helpers, because they run long after Attach has returned.
    auto Service = [](const std::string& S) { return " service=" + S; };
    auto From = [](int32_t H) { return " from=" + std::to_string(H); };
    Endpoint.OnActiveChanged = [this](TObject*) { Add("ActiveChanged"); };
    Endpoint.OnStringList = [=, this](TObject*, int32_t H, const std::string& S, TStrings* L) {
        std::string Lines;
        // Puts the bar between lines only: a and b give "a|b", and an empty list gives nothing.
        for (int I = 0; I < L->Count(); ++I) Lines += (I ? "|" : "") + (*L)[I];
        Add("StringList" + From(H) + Service(S) + " lines=" + Lines);
    };
    Endpoint.OnTextMessage = [=, this](TObject*, int32_t H, const std::string& S,
                                       const std::string& M) {
        Add("Text" + From(H) + Service(S) + " msg=" + M);
    };
    Endpoint.OnShortMessage = [this](TObject*, uint32_t M) { Add("Short " + std::to_string(M)); };
    Endpoint.OnIPCBuffer = [=, this](TObject*, int32_t H, PVESKBuffer D) {
        Add("IPCBuffer" + From(H) + Service(std::string(D->Service.View())) +
            " kind=" + std::string(D->DataKind.View()) + " size=" + std::to_string(D->DataSize));
    };
    Endpoint.OnComponent = [=, this](TObject*, int32_t H, const std::string& S, TComponent* C,
                                     bool&) {
        Add("Component" + From(H) + Service(S) + " class=" + C->ClassName());
    };
    Endpoint.OnComponentError = [=, this](TObject*, int32_t H, const std::string& S,
                                          const std::string& C, const std::string&, Exception& E) {
        Add("ComponentError" + From(H) + Service(S) + " class=" + C + " error=" + E.Message());
    };
    Endpoint.OnException = [=, this](TObject*, int32_t H, Exception& E) {
        Add("Exception" + From(H) + " error=" + E.Message());
    };
    Endpoint.OnSendTimeOut = [this](TObject*) { Add("SendTimeOut"); };
    Endpoint.OnAfterSend = [this](TObject*) { Add("AfterSend"); };
    Endpoint.OnRequestRefused = [this](TObject*) { Add("RequestRefused"); };
}

} // namespace vesk::test

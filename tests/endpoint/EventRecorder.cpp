#include "EventRecorder.h"

namespace vesk::test {

void EventRecorder::Attach(TVESKBase& Endpoint) {
    auto service = [](const std::string& s) { return " service=" + s; };
    auto from = [](int32_t h) { return " from=" + std::to_string(h); };
    Endpoint.OnActiveChanged = [this](TObject*) { Add("ActiveChanged"); };
    Endpoint.OnStringList = [=, this](TObject*, int32_t h, const std::string& s, TStrings* l) {
        std::string lines;
        for (int i = 0; i < l->Count(); ++i) lines += (i ? "|" : "") + (*l)[i];
        Add("StringList" + from(h) + service(s) + " lines=" + lines);
    };
    Endpoint.OnTextMessage = [=, this](TObject*, int32_t h, const std::string& s,
                                       const std::string& m) {
        Add("Text" + from(h) + service(s) + " msg=" + m);
    };
    Endpoint.OnShortMessage = [this](TObject*, uint32_t m) { Add("Short " + std::to_string(m)); };
    Endpoint.OnIPCBuffer = [=, this](TObject*, int32_t h, PVESKBuffer d) {
        Add("IPCBuffer" + from(h) + service(std::string(d->Service.View())) +
            " kind=" + std::string(d->DataKind.View()) + " size=" + std::to_string(d->DataSize));
    };
    Endpoint.OnComponent = [=, this](TObject*, int32_t h, const std::string& s, TComponent* c,
                                     bool&) {
        Add("Component" + from(h) + service(s) + " class=" + c->ClassName());
    };
    Endpoint.OnComponentError = [=, this](TObject*, int32_t h, const std::string& s,
                                          const std::string& c, const std::string&, Exception& e) {
        Add("ComponentError" + from(h) + service(s) + " class=" + c + " error=" + e.Message());
    };
    Endpoint.OnException = [=, this](TObject*, int32_t h, Exception& e) {
        Add("Exception" + from(h) + " error=" + e.Message());
    };
    Endpoint.OnSendTimeOut = [this](TObject*) { Add("SendTimeOut"); };
    Endpoint.OnAfterSend = [this](TObject*) { Add("AfterSend"); };
    Endpoint.OnRequestRefused = [this](TObject*) { Add("RequestRefused"); };
}

} // namespace vesk::test

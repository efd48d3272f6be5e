// The chat demo's two form classes as a package offers them to a designer: the same published
// properties, fields and methods as examples/chat, with methods that do nothing, since a
// designer only binds events to them by name.
#include <vesk/VESKUnit.h>
#include <vesk/components/PackageImage.h>

using namespace vesk;

namespace {

// The method signatures matter although the bodies are empty, because an event accepts only a
// method that fits it. Server and Banned reach the designer only through ClassInfo, so a member
// added here stays unknown to it until it is listed there too.
class TChatServerForm : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo();
    // The override lets code that holds only a TComponent reference get this form's own class
    // description, not the base's.
    const TClass& ClassType() const override { return ClassInfo(); }

    // Null until something assigns it. The name it is published under is also the name of the
    // component that the form file holds.
    TVESKServer* Server = nullptr;
    TStringList Banned;

    // The empty body leaves the bool reference as the caller set it, so this handler takes no
    // decision about the log-in.
    void ServerClientLogIn(TObject*, TVESKClientItem*, bool&) {}
    void ServerClientLogOut(TObject*, TVESKClientItem*) {}
    void ServerTextMessage(TObject*, int32_t, const std::string&, const std::string&) {}
    void ServerStringList(TObject*, int32_t, const std::string&, TStrings*) {}
    void ServerComponent(TObject*, int32_t, const std::string&, TComponent*, bool&) {}
    void ServerIPCBuffer(TObject*, int32_t, PVESKBuffer) {}
};

const TClass& TChatServerForm::ClassInfo() {
    using T = TChatServerForm;
    // The function-local static is built on the first call and shared by all later ones, so the
    // returned reference stays valid and identifies the class. The strings are what a form file
    // and the set command use, as in Server.OnClientLogIn=ServerClientLogIn, so they must match
    // the demo's names exactly.
    static const TClass Class = TClass::Of<T, TComponent>("TChatServerForm")
                                    .Property("Banned", &T::Banned)
                                    .Field("Server", &T::Server)
                                    .Method("ServerClientLogIn", &T::ServerClientLogIn)
                                    .Method("ServerClientLogOut", &T::ServerClientLogOut)
                                    .Method("ServerTextMessage", &T::ServerTextMessage)
                                    .Method("ServerStringList", &T::ServerStringList)
                                    .Method("ServerComponent", &T::ServerComponent)
                                    .Method("ServerIPCBuffer", &T::ServerIPCBuffer);
    return Class;
}

class TChatClientForm : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    TVESKClient* Client = nullptr;

    // One body stands in for the eight client events that carry nothing but their sender.
    // ClassInfo publishes it under eight names.
    void Notified(TObject*) {}
    void ClientTextMessage(TObject*, int32_t, const std::string&, const std::string&) {}
    void ClientStringList(TObject*, int32_t, const std::string&, TStrings*) {}
    void ClientComponent(TObject*, int32_t, const std::string&, TComponent*, bool&) {}
    void ClientIPCBuffer(TObject*, int32_t, PVESKBuffer) {}
};

const TClass& TChatClientForm::ClassInfo() {
    using T = TChatClientForm;
    // Eight of the twelve method names lead to Notified. The names must still all be listed, since
    // binding goes by name: Client.OnUnlinked=ClientUnlinked needs the entry ClientUnlinked,
    // whatever code lies behind it.
    static const TClass Class = TClass::Of<T, TComponent>("TChatClientForm")
                                    .Field("Client", &T::Client)
                                    .Method("ClientServerStartUp", &T::Notified)
                                    .Method("ClientServerShutDown", &T::Notified)
                                    .Method("ClientServerNotAvailable", &T::Notified)
                                    .Method("ClientLogInAccepted", &T::Notified)
                                    .Method("ClientLogInRefused", &T::Notified)
                                    .Method("ClientUnlinked", &T::Notified)
                                    .Method("ClientRequestRefused", &T::Notified)
                                    .Method("ClientSendTimeOut", &T::Notified)
                                    .Method("ClientTextMessage", &T::ClientTextMessage)
                                    .Method("ClientStringList", &T::ClientStringList)
                                    .Method("ClientComponent", &T::ClientComponent)
                                    .Method("ClientIPCBuffer", &T::ClientIPCBuffer);
    return Class;
}

} // namespace

// The forms need no setting up or tidying away, but the package still exports both functions
// beside Register.
VESK_PACKAGE_EXPORT void Initialize() {}
VESK_PACKAGE_EXPORT void Finalize() {}
// Makes both forms known by name. Without it the command "new FORM TChatServerForm ChatServer"
// would be refused, as a root class has to be a known component class.
VESK_PACKAGE_EXPORT void Register() {
    RegisterClass<TChatServerForm>();
    RegisterClass<TChatClientForm>();
}

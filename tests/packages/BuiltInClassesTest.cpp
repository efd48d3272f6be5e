// This program names none of the library's classes in its code, so that nothing but the library
// itself can make them known: as for an application that only reads its form files.
#include <vesk/VESKUnit.h>

#include <gtest/gtest.h>

using namespace vesk;

TEST(BuiltInClasses, AreKnownByNameToAProgramThatNeverNamesThem) {
    for (std::string_view Name : {"TVESKBase", "TVESKServer", "TVESKClient"}) {
        const TClass* Class = GetClass(Name);
        ASSERT_NE(Class, nullptr) << Name;
        EXPECT_EQ(Class->Name(), Name);
    }
}

TEST(BuiltInClasses, AFormFileNamingServerAndClientLoadsBoth) {
    // Every property each class stores, in its declared order.
    const std::string Form = "object Root: TComponent\n"
                             "  object Server: TVESKServer\n"
                             "    TimeOut = 1000\n"
                             "    TimeOutFlag = toNormal\n"
                             "    SessionName = 'forms'\n"
                             "    Active = True\n"
                             "    AllowDuplicateNames = False\n"
                             "  end\n"
                             "  object Client: TVESKClient\n"
                             "    TimeOut = 1000\n"
                             "    TimeOutFlag = toNormal\n"
                             "    SessionName = 'forms'\n"
                             "    Active = True\n"
                             "    Kind = 'viewer'\n"
                             "    ClientName = 'alice'\n"
                             "  end\n"
                             "end\n";
    TComponent Root(nullptr);
    ReadForm(Form, Root);
    ASSERT_EQ(Root.ComponentCount(), 2);
    EXPECT_EQ(Root.FindComponent("Server")->ClassName(), "TVESKServer");
    EXPECT_EQ(Root.FindComponent("Client")->ClassName(), "TVESKClient");
    // Read by each class's own table: what was read is written back.
    EXPECT_EQ(WriteForm(Root), Form);
}

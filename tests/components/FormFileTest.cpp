/*
 * Reads forms written as text into a TChatForm and checks the resulting components, the
 * notifications sent on the way and the text written back. A read fills the root that the caller
 * passes, creates or reuses its children by name, binds fields and events, and calls Loaded only
 * when the whole tree is in place. The malformed forms each expect an exact message with its line,
 * and one test looks at what a failed read leaves behind. Classes named in a form must be
 * registered before the read, which both fixtures do in SetUp.
 */
#include "Platform.h"
#include "TestComponents.h"

#include "vesk/components/Exception.h"
#include "vesk/components/FormFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace vesk;
using namespace vesk::test;
using testing::ElementsAre;

namespace {

// Laid out just as the writer does it, with two blanks a level and without properties at their
// default, since tests compare the written form with this very text.
const char* const ChatForm = "object ChatForm: TChatForm\n"
                             "  Caption = 'Chat'\n"
                             "  object SendButton: TRecorder\n"
                             "    Caption = 'Send'\n"
                             "    Note = 'n'\n"
                             "    OnClick = SendClick\n"
                             "  end\n"
                             "  object Status: TRecorder\n"
                             "    Note = 'ready'\n"
                             "  end\n"
                             "end\n";

class FormFileTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        TRecorder::Log().clear();
    }
};

TEST_F(FormFileTest, ChildrenAreCreatedOwnedByTheRootAndEventsBoundToItsMethods) {
    TChatForm Form(nullptr);
    ReadForm(ChatForm, Form);
    EXPECT_EQ(Form.Name, "ChatForm");
    EXPECT_EQ(Form.Caption, "Chat");
    ASSERT_EQ(Form.ComponentCount(), 2);
    ASSERT_NE(Form.SendButton, nullptr);
    ASSERT_NE(Form.Status, nullptr);
    EXPECT_EQ(Form.SendButton->Owner(), &Form);
    EXPECT_EQ(Form.SendButton->Caption, "Send");
    EXPECT_EQ(Form.Status->Note(), "ready");
    // Runs the handler that the form names only as SendClick; the root records the sender, which
    // shows that the event is bound to this very Form.
    Form.SendButton->OnClick(Form.SendButton);
    EXPECT_THAT(Form.Clicks, ElementsAre(Form.SendButton));
    EXPECT_EQ(WriteForm(Form), ChatForm);
}

// The three creations are the form and its two children. They precede the first Loaded, and the
// root hears it before the children, so a Loaded method finds its siblings read but cannot count
// on their Loaded having run.
TEST_F(FormFileTest, LoadingDuringTheReadLoadedOnEveryComponentAfterAll) {
    TChatForm Form(nullptr);
    ReadForm(ChatForm, Form);
    EXPECT_TRUE(Form.SendButton->LoadingWhileRead);
    EXPECT_TRUE(Form.Status->LoadingWhileRead);
    // Each Loaded comes after the last component was read, with csLoading still set on it.
    EXPECT_THAT(TRecorder::Log(),
                ElementsAre("create", "create", "create", "ChatForm:loaded+loading",
                            "SendButton:loaded+loading", "Status:loaded+loading"));
    EXPECT_TRUE(Form.ComponentState().Empty());
    EXPECT_TRUE(Form.Status->ComponentState().Empty());
}

TEST_F(FormFileTest, ExistingChildOfTheSameNameIsReadInto) {
    TChatForm Form(nullptr);
    auto* Status = new TRecorder(&Form);
    Status->SetName("Status");
    // The form says object, not inherited, yet the Status already there is used and no second one
    // is made; only SendButton is created, hence a count of 2.
    ReadForm(ChatForm, Form);
    EXPECT_EQ(Form.Status, Status);
    EXPECT_EQ(Status->Note(), "ready");
    EXPECT_EQ(Form.ComponentCount(), 2);
}

// An inline child is made by its class when it is not there yet, read into when it is, and
// keeps its mark when written back; only an inherited child needs one that exists.
TEST_F(FormFileTest, InlineChildrenAreCreatedOrReadIntoAndStayInline) {
    const char* Text = "object F: TChatForm\n"
                       "  inline Frame1: TRecorder\n"
                       "    Caption = 'f'\n"
                       "  end\n"
                       "  inline Status: TRecorder\n"
                       "    Note = 'ready'\n"
                       "  end\n"
                       "end\n";
    TChatForm Form(nullptr);
    auto* Status = new TRecorder(&Form);
    Status->SetName("Status");
    // Frame1 is created and Status is found, but both get the inline mark from the text.
    ReadForm(Text, Form);
    ASSERT_EQ(Form.ComponentCount(), 2);
    auto* Frame = dynamic_cast<TRecorder*>(Form.FindComponent("Frame1"));
    ASSERT_NE(Frame, nullptr);
    EXPECT_EQ(Frame->Owner(), &Form);
    EXPECT_EQ(Frame->Caption, "f");
    EXPECT_EQ(Form.Status, Status);
    EXPECT_EQ(Status->Note(), "ready");
    EXPECT_TRUE(Frame->IsInline());
    EXPECT_TRUE(Status->IsInline());
    EXPECT_FALSE(Form.IsInline());
    // Children are written in the order in which the form owns them. Status was there before the
    // read, so it now precedes Frame1.
    EXPECT_EQ(WriteForm(Form), "object F: TChatForm\n"
                               "  inline Status: TRecorder\n"
                               "    Note = 'ready'\n"
                               "  end\n"
                               "  inline Frame1: TRecorder\n"
                               "    Caption = 'f'\n"
                               "  end\n"
                               "end\n");
}

TEST_F(FormFileTest, ReadsAFile) {
    auto Path = ScratchDirectory() / "chat.vfm";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. The byte order mark must be skipped and does not come back in the text written
    // below.
    std::ofstream(Path) << "\xEF\xBB\xBF" << ChatForm;
    TChatForm Form(nullptr);
    ReadFormFile(Path, Form);
    EXPECT_EQ(Form.ComponentCount(), 2);
    EXPECT_EQ(WriteForm(Form), ChatForm);
    try {
        ReadFormFile(Path.string() + ".missing", Form);
        ADD_FAILURE();
    } catch (const EFilerError& E) {
        EXPECT_THAT(E.Message(), testing::HasSubstr("Cannot open form file"));
        EXPECT_THAT(E.Message(), testing::HasSubstr("No such file or directory"));
    }
}

// One malformed form and the message it must give. Name also becomes the end of the test's name,
// so it must be unique and hold only letters and digits.
struct TBadForm {
    const char* Name;
    std::string Text;
    std::string Message;
};
// GoogleTest finds this by the argument's namespace and shows the case by name instead of dumping
// its bytes.
void PrintTo(const TBadForm& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class MalformedFormTest : public testing::TestWithParam<TBadForm> {
protected:
    void SetUp() override { RegisterTestClasses(); }
};

TEST_P(MalformedFormTest, NamesTheLine) {
    TChatForm Form(nullptr);
    try {
        ReadForm(GetParam().Text, Form);
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FormFile, MalformedFormTest,
    testing::Values(
        TBadForm{"UnterminatedString", "object F: TChatForm\n  Caption = 'abc\nend\n",
                 "Unterminated string on line 2"},
        TBadForm{"MissingEnd", "object F: TChatForm\n  Caption = 'abc'\n",
                 "'end' expected on line 3"},
        TBadForm{"UnknownProperty",
                 "object F: TChatForm\n  object B: TRecorder\n  end\n  object C: TRecorder\n"
                 "    Caption = 'x'\n    Colour = 1\n  end\nend\n",
                 "Error reading C.Colour: Property Colour does not exist on line 6"},
        TBadForm{"WrongKind", "object F: TChatForm\n  Tag = 1\n  Caption = 5\nend\n",
                 "Error reading F.Caption: Invalid property value on line 3"},
        TBadForm{"UnknownClass", "object F: TChatForm\n  object B: TFoo\n  end\nend\n",
                 "Class TFoo not found on line 2"},
        TBadForm{
            "MethodOfAnotherSignature",
            "object F: TChatForm\n  object B: TRecorder\n    OnClick = Unrelated\n  end\nend\n",
            "Error reading B.OnClick: Method Unrelated does not fit the event on line 3"},
        TBadForm{"ChildOfTheWrongClassForItsField",
                 "object F: TChatForm\n  object Status: TKitchenSink\n  end\nend\n",
                 "A TKitchenSink does not fit the field Status on line 2"},
        TBadForm{"AfterAByteOrderMark",
                 "\xEF\xBB\xBFobject F: TChatForm\n  Tag = 1\n  Colour = 1\nend\n",
                 "Error reading F.Colour: Property Colour does not exist on line 3"},
        TBadForm{"InheritedChildWithoutAncestor",
                 "object F: TChatForm\n  inherited Frame1: TRecorder\n  end\nend\n",
                 "Ancestor for 'Frame1' not found on line 2"},
        TBadForm{"DuplicateName",
                 "object F: TChatForm\n  object B: TRecorder\n  end\n  object b: TChatForm\n"
                 "  end\nend\n",
                 "A component named b already exists on line 4"}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(FormFileTest, FailedReadLeavesNoHalfBuiltChildAndNoLoadingState) {
    TChatForm Form(nullptr);
    EXPECT_THROW(ReadForm("object F: TChatForm\n  object SendButton: TRecorder\n  end\n"
                          "  object Status: TRecorder\n    Colour = 1\n  end\nend\n",
                          Form),
                 EReadError);
    // SendButton was complete before the error and stays. Status was still being read when Colour
    // failed, so it must be gone again and its field must be null.
    EXPECT_EQ(Form.ComponentCount(), 1);
    EXPECT_EQ(Form.Status, nullptr);
    EXPECT_NE(Form.SendButton, nullptr);
    EXPECT_FALSE(Form.IsLoading());
}

} // namespace

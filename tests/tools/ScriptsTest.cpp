// The project's scripts answer --help and turn away what they do not understand, before they
// install or build anything.
#include "ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vesk::test {
namespace {

// The scripts are bash's, run on the Linux machine that builds the project.
#if defined(_WIN32)
#define SCRIPTS_RUN_HERE() GTEST_SKIP() << "the scripts are bash's, run where the project is built"
#else
#define SCRIPTS_RUN_HERE() static_cast<void>(0)
#endif

int RunScript(const std::string& Name, const std::string& Arg, std::vector<std::string>* Out) {
    ChildProcess Run({"/bin/bash", "-c", "exec \"$0\" \"$1\" 2>&1", SCRIPTS_DIR "/" + Name, Arg});
    int Status = Run.Wait();
    if (Out) *Out = Run.Lines();
    return Status;
}

class Script : public testing::TestWithParam<const char*> {};

TEST_P(Script, AnswersHelpWithItsUsage) {
    SCRIPTS_RUN_HERE();
    std::vector<std::string> Out;
    EXPECT_EQ(RunScript(GetParam(), "--help", &Out), 0);
    ASSERT_FALSE(Out.empty());
    EXPECT_THAT(Out[0], testing::StartsWith("usage: scripts/" + std::string(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Scripts, Script, testing::Values("test", "demo", "bench"));

TEST(Scripts, TurnAwayWhatTheyDoNotUnderstand) {
    SCRIPTS_RUN_HERE();
    std::vector<std::string> Out;
    EXPECT_EQ(RunScript("test", "--fast", &Out), 2);
    EXPECT_THAT(Out, testing::Contains("scripts/test: unknown argument --fast"));
    EXPECT_EQ(RunScript("test", "-j0", &Out), 2);
    EXPECT_THAT(Out, testing::Contains("scripts/test: -j takes a number of jobs, not '0'"));
    EXPECT_EQ(RunScript("demo", "--fast", &Out), 2);
}

} // namespace
} // namespace vesk::test

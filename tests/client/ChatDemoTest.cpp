// The chat demo's screenplay, played across its separate processes, prints the transcript that a
// newcomer is shown, line for line.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

std::vector<std::string> FileLines(const char* Path) {
    std::ifstream File(Path);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(File, Line);) Lines.push_back(Line);
    return Lines;
}

TEST(ChatDemoTest, PlaysTheScenarioWithTheExpectedTranscript) {
    ChildProcess Play({"/bin/bash", CHAT_SCENARIO, CHAT_SERVER, CHAT_CLIENT});
    ASSERT_EQ(Play.Wait(std::chrono::minutes(2)), 0);
    std::vector<std::string> Expected = FileLines(CHAT_TRANSCRIPT);
    ASSERT_FALSE(Expected.empty());
    EXPECT_EQ(Play.Lines(), Expected);
}

} // namespace
} // namespace vesk::test

/*
 * Runs the designer as a child process, waits for its end and returns its exit status with both
 * output streams, read back from files. Those files and the tests' forms lie in the folder named
 * by VESK_DESKTOP, which must be set beforehand. Each run truncates the same two output files, so
 * runs in one folder must follow one another.
 */
#include "DesignerRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vesk::test {

std::string TestFile(const std::string& Name) {
    return std::string(std::getenv("VESK_DESKTOP")) + "/" + Name;
}

std::string ReadWhole(const std::string& Path) {
    std::ifstream File(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(File), {}};
}

// Its output goes to files, so that neither stream can fill up and stall it.
TDesignerRun Designer(const std::vector<std::string>& Arguments) {
    std::string Out = TestFile("designer.out"), Err = TestFile("designer.err");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers borrow the strings of Arguments, which outlive the call, and posix_spawn needs
    // the null at the end.
    std::vector<char*> Argv = {const_cast<char*>(DESIGNER_PATH)};
    for (const std::string& A : Arguments) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    pid_t Pid = -1;
    int Spawned = posix_spawn(&Pid, DESIGNER_PATH, &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    EXPECT_EQ(Spawned, 0);
    int Status = -1;
    if (Spawned == 0) waitpid(Pid, &Status, 0);
    // Status starts at -1, which does not count as a normal exit, so a failed start gives -1, as
    // does death by a signal.
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadWhole(Out), ReadWhole(Err)};
}

std::string PackagePath(const std::string& Name) {
    return std::string(VESK_PACKAGES_DIR) + "/" + Name + ".so";
}

std::vector<std::string> WithPackage(const std::string& Name, std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.begin(), {"--package", PackagePath(Name)});
    return Arguments;
}

} // namespace vesk::test

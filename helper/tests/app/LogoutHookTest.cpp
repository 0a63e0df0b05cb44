/*
 * Runs the logout test program in its "notifier" mode through a shell pipe. It then checks that
 * the program exits normally with status 0 and prints exactly the two expected lines.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs helper/tests/programs/LogoutProgram.cpp; its standard output and wait status.
std::string RunLogoutProgram(const std::string& inMode, int& outStatus)
{
    const std::string command = TRAVOK_BINARY_DIR "/bin/helper_tests_LogoutProgram " + inMode;
    FILE* output = ::popen(command.c_str(), "r");
    std::string text;
    if (!output)
        return text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, output))
        text += buffer;
    // pclose yields the wait status that WIFEXITED and WEXITSTATUS decode. If popen fails,
    // outStatus is left untouched, so the caller's -1 does not pass as a normal exit.
    outStatus = ::pclose(output);
    return text;
}

TEST(LogoutNotifier, ListensForTheLogoutAndRunsTheProcessWideHandler)
{
    int status = -1;
    const std::string output = RunLogoutProgram("notifier", status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(output, "handler kept\nslot\n");
}

}  // namespace

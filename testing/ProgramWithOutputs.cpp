/*
 * Starts programs through posix_spawn with chosen descriptors as output and error, waits for them
 * with a time limit, and reruns a single test of the running program in a fresh process.
 * RunTestAlone builds the environment, finds its own executable, starts it through
 * StartWithOutputs and waits through WaitForExitCode.
 */
#include "testing/ProgramWithOutputs.h"

#include "testing/ChildProcess.h"
#include "testing/CommandEndingWithTheTest.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace travok::testing {

pid_t StartWithOutputs(const std::vector<std::string>& inCommand,
                       const std::vector<std::string>& inEnvironment, int inOutput, int inError)
{
    std::vector<std::string> command = CommandEndingWithTheTest(inCommand);
    // argv and envp point into these local copies, so the copies must stay alive until posix_spawn
    // returns.
    std::vector<std::string> environment = inEnvironment;
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inOutput, 1);
    posix_spawn_file_actions_adddup2(&actions, inError, 2);
    // Every descriptor from 3 up is closed in the child, so only the two given descriptors and the
    // inherited standard input reach it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("cannot start " + inCommand.front() + ": " + std::strerror(result));
    return pid;
}

int WaitForExitCode(pid_t inPid, std::chrono::milliseconds inPatience)
{
    int status = 0;
    if (!WaitForChildEnd(inPid, inPatience, &status)) {
        // A program still running after the patience is killed and reaped, so no zombie is left.
        // -1000 differs from every exit code and from -1.
        kill(inPid, SIGKILL);
        waitpid(inPid, &status, 0);
        return -1000;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunTestAlone(const std::string& inTest, const std::vector<std::string>& inVariables, int inOutput,
                 int inError)
{
    std::vector<std::string> environment = inVariables;
    // GTEST_ variables are dropped so that the filter alone picks the test. The given variables
    // come first.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "GTEST_", 6) != 0)
            environment.push_back(*entry);
    char program[4096] = {};
    // readlink does not add a terminating zero; the zeroed buffer, read one byte short, supplies
    // it.
    if (readlink("/proc/self/exe", program, sizeof program - 1) <= 0)
        throw std::runtime_error(std::string("cannot find the test program: ") + std::strerror(errno));
    const pid_t alone =
        StartWithOutputs({program, "--gtest_filter=" + inTest}, environment, inOutput, inError);
    return WaitForExitCode(alone, std::chrono::minutes(1));
}

}  // namespace travok::testing

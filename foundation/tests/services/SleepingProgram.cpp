/*
 * Starts a copy of the system sleep program under a chosen name, told to sleep 300 seconds, and
 * kills and reaps it on destruction so the process does not outlive the test.
 */
#include "foundation/tests/services/SleepingProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <boost/filesystem.hpp>
#include <csignal>
#include <stdexcept>

extern char** environ;

SleepingProgram::SleepingProgram(const std::string& folder, const std::string& programName)
{
    const std::string program = folder + "/" + programName;
    // Overwriting lets a second object in the same folder reuse the name.
    boost::filesystem::copy_file("/bin/sleep", program, boost::filesystem::copy_options::overwrite_existing);
    std::string argument = "300";
    char* argv[] = {const_cast<char*>(program.c_str()), &argument[0], nullptr};
    // Not on the test's output: were the test to die, CTest would wait for the sleep's end.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int result = posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("cannot start " + program);
}

SleepingProgram::~SleepingProgram()
{
    // Kill first and then waitpid, so the child is reaped and does not linger as a zombie.
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
}

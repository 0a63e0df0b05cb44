#include "foundation/tests/services/SleepingProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <boost/filesystem.hpp>
#include <csignal>
#include <stdexcept>

extern char** environ;

SleepingProgram::SleepingProgram(const std::string& folder, const std::string& programName)
{
    const std::string program = folder + "/" + programName;
    boost::filesystem::copy_file("/bin/sleep", program, boost::filesystem::copy_options::overwrite_existing);
    std::string argument = "300";
    char* argv[] = {const_cast<char*>(program.c_str()), &argument[0], nullptr};
    if (posix_spawn(&mPid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + program);
}

SleepingProgram::~SleepingProgram()
{
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
}

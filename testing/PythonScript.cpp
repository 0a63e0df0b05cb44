#include "testing/PythonScript.h"

#include <spawn.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace travok::testing {

const char* const kPythonInterpreter = "/usr/bin/python3";

pid_t SpawnPythonScript(const std::string& inScript, const std::vector<std::string>& inArguments, int inStdin,
                        int inStdout)
{
    std::vector<std::string> all{kPythonInterpreter, inScript};
    all.insert(all.end(), inArguments.begin(), inArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inStdin >= 0)
        posix_spawn_file_actions_adddup2(&actions, inStdin, 0);
    if (inStdout >= 0)
        posix_spawn_file_actions_adddup2(&actions, inStdout, 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, kPythonInterpreter, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error(std::string("cannot start ") + kPythonInterpreter + ": "
                                 + std::strerror(result));
    return pid;
}

}  // namespace travok::testing

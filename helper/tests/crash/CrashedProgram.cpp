#include "helper/tests/crash/CrashedProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

extern char** environ;

namespace crashtest {

namespace fs = std::filesystem;

CrashedProgram::CrashedProgram()
{
    fs::copy_file(TRAVOK_BINARY_DIR "/bin/helper_tests_CrashingProgram", ProgramPath());
    fs::copy_file(TRAVOK_BINARY_DIR "/bin/helper_tests_RecordingReporter", mApp.File("VelmoraCrashReporter"));
}

int CrashedProgram::Run(const std::string& mode)
{
    std::vector<std::string> environment = {"XDG_CACHE_HOME=" + mCache.Path()};
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("XDG_CACHE_HOME=", 0) != 0)
            environment.push_back(*entry);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = ProgramPath();
    std::string argument = mode;
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string errors = mApp.File("stderr.log");
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int result = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(result, 0);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::string CrashedProgram::ErrorOutput() const
{
    std::ifstream file(mApp.File("stderr.log"));
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string CrashedProgram::WaitForReportedDump() const
{
    for (int i = 0; i < 1000; ++i) {
        for (const auto& entry : fs::directory_iterator(mApp.Path())) {
            if (entry.path().extension() != ".txt")
                continue;
            std::ifstream record(entry.path());
            std::vector<std::string> arguments;
            for (std::string line; std::getline(record, line);)
                if (line.rfind("arg ", 0) == 0)
                    arguments.push_back(line.substr(4));
            return arguments.size() > 2 ? arguments[2] : std::string();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

}  // namespace crashtest

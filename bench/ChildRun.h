#pragma once

// Runs a program as a child process for a benchmark and measures it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ChildRun {
    std::string printed;  // its standard output
    double seconds;       // start to end of the process
    long peakKiB;         // its largest resident set
};

// Runs the program (looked up on PATH) to its end; ends this process when it cannot be started or
// does not end with 0.
inline ChildRun RunChild(std::vector<std::string> arguments)
{
    auto fail = [&](const std::string& what) {
        std::cerr << arguments[0] << ": " << what << std::endl;
        std::exit(1);
    };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        fail("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0)
        fail("cannot start");
    std::string printed;
    char buffer[256];
    ssize_t n;
    while ((n = read(output[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, std::size_t(n));
    close(output[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        fail("wait4 failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("failed");
    return ChildRun{printed, seconds, usage.ru_maxrss};
}

}  // namespace bench

#pragma once

// Runs a program with standard output and error on descriptors of the test's own (a pipe it watches,
// a socket, a file it made), which QProcess cannot give.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace travok::testing {

// Starts the command (a program and its arguments) with the environment ("NAME=value" entries) and
// the descriptors as its standard output and error; it ends with the test process. Its process id;
// throws std::runtime_error when it cannot be started.
pid_t StartWithOutputs(const std::vector<std::string>& inCommand,
                       const std::vector<std::string>& inEnvironment, int inOutput, int inError);

// Waits for the program's end: its exit code, -1 when a signal ended it, or -1000 when it still ran
// after the patience (it is killed then).
int WaitForExitCode(pid_t inPid, std::chrono::milliseconds inPatience);

// Runs one test of the running test program (its full name) in a test program of its own, with the
// test's environment and the variables given ("NAME=value"), but none of GoogleTest's own: a shard, an
// order or an output file of this run does not apply to it. Its output goes to the descriptors; its
// exit code as WaitForExitCode gives it, after a minute at most.
int RunTestAlone(const std::string& inTest, const std::vector<std::string>& inVariables, int inOutput,
                 int inError);

}  // namespace travok::testing

#pragma once

#include <string>
#include <vector>

namespace travok::testing {

// The command line that runs inCommand (a program and its arguments) so that the kernel kills it when
// the thread that starts it ends, which for the peers a test starts is the test process: a test
// program that dies (a crash, a sanitizer's halt, CTest's time-out) leaves no server behind that
// still holds its output, which CTest would wait for. setpriv sets the parent-death signal and then
// runs the program in its place: the program keeps the process id the caller sees, and a peer that
// has answered once has the signal set.
inline std::vector<std::string> CommandEndingWithTheTest(const std::vector<std::string>& inCommand)
{
    std::vector<std::string> command = {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"};
    command.insert(command.end(), inCommand.begin(), inCommand.end());
    return command;
}

}  // namespace travok::testing

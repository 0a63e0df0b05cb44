/*
 * Runs a Python test peer as a child process with pipes on its standard input and output, learns
 * its ports from the first line it prints, and ends it by closing its input. The constructor
 * spawns the script, closes the child's pipe ends in this process, reads one line within twenty
 * seconds, parses its name=port pairs into mPorts and throws when none came. Stop closes the
 * input, waits up to five seconds for the child to end, then kills it and waits again. Port looks
 * up a name the script printed.
 */
#include "network/tests/PythonPeer.h"

#include "testing/PythonScript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

constexpr int kStartMilliseconds = 20000;

std::runtime_error SystemError(const std::string& inWhat)
{
    return std::runtime_error(inWhat + ": " + std::strerror(errno));
}

// The first line the child writes, or what it wrote before it ended or the time ran out.
std::string ReadLine(int inDescriptor)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMilliseconds);
    char buffer[256];
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{inDescriptor, POLLIN, 0};
        // Polls with the time still left; a time-out or a failed poll ends the read with what
        // arrived so far.
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t count = read(inDescriptor, buffer, sizeof(buffer));
        // Zero means the child closed its output, usually because it ended before printing a line.
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    // Only the text before the first newline; all of it when no newline came.
    return text.substr(0, text.find('\n'));
}

bool Reaped(pid_t inPid, int inMilliseconds)
{
    // Checks every 10 ms; ECHILD means there is no such child left to wait for, so it counts as
    // gone.
    for (int waited = 0; waited <= inMilliseconds; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(inPid, &status, WNOHANG);
        if (done == inPid || (done < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

PythonPeer::PythonPeer(const std::string& inScript, const std::vector<std::string>& inArguments)
{
    int input[2];
    int output[2];
    // O_CLOEXEC keeps these ends from being inherited through exec by processes started later.
    if (pipe2(input, O_CLOEXEC) != 0)
        throw SystemError("pipe2");
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        throw SystemError("pipe2");
    }
    mStdin = input[1];
    try {
        mPid = travok::testing::SpawnPythonScript(
            std::string(TRAVOK_SOURCE_DIR) + "/network/tests/peers/" + inScript, inArguments, input[0],
            output[1]);
    } catch (...) {
        close(input[0]);
        close(output[1]);
        close(output[0]);
        // mPid is still -1 here, so Stop only closes the input's write end.
        Stop();
        throw;
    }
    // Closing the child's ends here lets the read see end of file once the child exits instead of
    // waiting out the full time.
    close(input[0]);
    close(output[1]);
    const std::string line = ReadLine(output[0]);
    close(output[0]);
    std::istringstream pairs(line);
    std::string pair;
    while (pairs >> pair) {
        const std::string::size_type equals = pair.find('=');
        if (equals != std::string::npos)
            mPorts[pair.substr(0, equals)] = std::atoi(pair.c_str() + equals + 1);
    }
    // Empty after a time-out, an early exit or a line without any pair.
    if (mPorts.empty()) {
        Stop();
        throw std::runtime_error("the test peer " + inScript + " did not start (its reasons are on stderr)");
    }
}

PythonPeer::~PythonPeer()
{
    Stop();
}

int PythonPeer::Port(const std::string& inName) const
{
    const auto found = mPorts.find(inName);
    if (found == mPorts.end())
        throw std::runtime_error("the test peer printed no port " + inName);
    return found->second;
}

void PythonPeer::Stop()
{
    if (mStdin >= 0)
        close(mStdin);  // the peer ends at the end of its input
    mStdin = -1;
    // Both fields are reset, so a second call, as from the destructor after a failed start, does
    // nothing.
    if (mPid > 0 && !Reaped(mPid, 5000)) {
        kill(mPid, SIGKILL);
        Reaped(mPid, 5000);
    }
    mPid = -1;
}

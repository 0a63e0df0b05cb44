/*
 * Runs Python scripts as child processes with pipes on their standard streams. SpawnPythonScript
 * builds the command and spawns it. PythonScript keeps one script running, writes to it through
 * one pipe and reads its output line by line through another, keeping text past the first line end
 * for the next ReadLine. Run runs a script to its end and returns everything it wrote. Both rely
 * on ReadUntil, which reads until a deadline.
 */
#include "testing/PythonScript.h"

#include "testing/ChildProcess.h"
#include "testing/CommandEndingWithTheTest.h"
#include "testing/Descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace travok::testing {

namespace {

// Both ends are close-on-exec; a child receives an end only through dup2, which clears that flag
// on the copy.
void MakePipe(Descriptor& readEnd, Descriptor& writeEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw SystemError("pipe2");
    readEnd.Reset(ends[0]);
    writeEnd.Reset(ends[1]);
}

// Waits up to ten seconds, then kills the child and waits up to ten more, so about twenty seconds
// at most.
void EndChild(pid_t pid)
{
    if (!WaitForChildEnd(pid, std::chrono::seconds(10))) {
        kill(pid, SIGKILL);
        WaitForChildEnd(pid, std::chrono::seconds(10));
    }
}

}  // namespace

const char* const kPythonInterpreter = "/usr/bin/python3";

pid_t SpawnPythonScript(const std::string& script, const std::vector<std::string>& arguments, int stdinFd,
                        int stdoutFd)
{
    std::vector<std::string> command{kPythonInterpreter, script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> all = CommandEndingWithTheTest(command);
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative descriptor leaves that stream inherited from the test.
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    // The test's own sockets and files stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        // posix_spawn returns its error number instead of setting errno, so the number is copied
        // into errno before throwing.
        errno = result;
        throw SystemError(std::string("cannot start ") + kPythonInterpreter);
    }
    return pid;
}

bool ReadUntil(int fd, std::string& text, std::chrono::steady_clock::time_point deadline, bool stopAtLineEnd)
{
    char buffer[4096];
    // With stopAtLineEnd set, the loop stops once text holds a newline, even one already there on
    // entry, and then nothing is read.
    while (!(stopAtLineEnd && text.find('\n') != std::string::npos)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error returns true; false means only that the deadline passed or
        // poll failed.
        if (n <= 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

PythonScript::PythonScript(const std::string& script, const std::vector<std::string>& arguments)
{
    Descriptor stdinRead, stdinWrite, stdoutRead, stdoutWrite;
    MakePipe(stdinRead, stdinWrite);
    MakePipe(stdoutRead, stdoutWrite);
    // The parent's copies of the script's input read end and output write end close when these
    // Descriptors leave scope. The script then sees end of input once Stop closes mStdin.
    mPid = SpawnPythonScript(script, arguments, stdinRead.Get(), stdoutWrite.Get());
    mStdin = stdinWrite.Release();
    mStdout = stdoutRead.Release();
}

PythonScript::~PythonScript()
{
    Stop();
}

std::string PythonScript::ReadLine(std::chrono::seconds timeout)
{
    // A whole line may already wait in mPending from an earlier read, and then nothing is read.
    const bool inTime = ReadUntil(mStdout, mPending, std::chrono::steady_clock::now() + timeout, true);
    const std::string::size_type end = mPending.find('\n');
    if (!inTime || end == std::string::npos)
        throw std::runtime_error("the script wrote no line in time (its reasons are on stderr)");
    std::string line = mPending.substr(0, end);
    // The newline is dropped, and the rest is kept for the next call.
    mPending.erase(0, end + 1);
    return line;
}

void PythonScript::Stop()
{
    // Input closes first so the script gets end of file and can end before EndChild waits and
    // perhaps kills it. Output closes last so the script does not write to a closed pipe.
    if (mStdin >= 0)
        close(mStdin);
    mStdin = -1;
    if (mPid > 0)
        EndChild(mPid);
    mPid = -1;
    if (mStdout >= 0)
        close(mStdout);
    mStdout = -1;
}

std::string PythonScript::Run(const std::string& script, const std::vector<std::string>& arguments,
                              std::chrono::seconds timeout)
{
    Descriptor devNull(open("/dev/null", O_RDONLY | O_CLOEXEC));
    Descriptor outputRead, outputWrite;
    MakePipe(outputRead, outputWrite);
    const pid_t pid = SpawnPythonScript(script, arguments, devNull.Get(), outputWrite.Get());
    // The parent's write end is closed so that end of file arrives when the script's copy closes.
    outputWrite.Reset();
    std::string output;
    // Reading to end of file before waiting keeps a script that fills the pipe from blocking. The
    // result is ignored, and the wait below decides the outcome.
    ReadUntil(outputRead.Get(), output, std::chrono::steady_clock::now() + timeout, false);
    int status = 0;
    // The wait gets the full timeout again, so one call can last up to twice the timeout plus ten
    // seconds.
    if (!WaitForChildEnd(pid, timeout, &status)) {
        kill(pid, SIGKILL);
        WaitForChildEnd(pid, std::chrono::seconds(10));
        throw std::runtime_error(script + " took too long");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(script + " failed (the reasons are on stderr)");
    return output;
}

}  // namespace travok::testing

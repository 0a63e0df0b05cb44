#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace travok::testing {

// Debian's interpreter: the tests' peers need its modules, which other interpreters on PATH may lack.
extern const char* const kPythonInterpreter;

// Starts the interpreter on the script with the arguments. The given descriptors become the
// child's standard input and output (-1 leaves the test's own); no other descriptor of the test
// reaches the child. Throws std::runtime_error when the interpreter cannot be started.
pid_t SpawnPythonScript(const std::string& script, const std::vector<std::string>& arguments, int stdinFd,
                        int stdoutFd);

// Reads from fd until the end of the stream, or up to the first line end when stopAtLineEnd, or
// the deadline; false on the deadline.
bool ReadUntil(int fd, std::string& text, std::chrono::steady_clock::time_point deadline, bool stopAtLineEnd);

// A test peer written in Python, run by Debian's interpreter (/usr/bin/python3: the one first on
// PATH may lack Debian's modules) as a child with its stdin and stdout on pipes. The script is
// expected to end when its stdin closes, which Stop and the destructor do.
class PythonScript {
public:
    PythonScript(const std::string& script, const std::vector<std::string>& arguments);
    ~PythonScript();
    PythonScript(const PythonScript&) = delete;
    PythonScript& operator=(const PythonScript&) = delete;

    // The next line the script writes, without its line end; throws std::runtime_error when none
    // comes within the time.
    std::string ReadLine(std::chrono::seconds timeout);
    // Closes its stdin and waits for its end; kills it after 10 s.
    void Stop();
    pid_t Pid() const { return mPid; }

    // Runs a script to its end with no input and returns its output; throws std::runtime_error when
    // it fails or takes longer than the time.
    static std::string Run(const std::string& script, const std::vector<std::string>& arguments,
                           std::chrono::seconds timeout);

private:
    pid_t mPid = -1;
    int mStdin = -1;
    int mStdout = -1;
    std::string mPending;  // read after the last line handed out
};

}  // namespace travok::testing

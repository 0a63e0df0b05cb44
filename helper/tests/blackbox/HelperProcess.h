#pragma once

// Runs the real Travok_Helper program for black-box tests: a home of its own (HOME and the XDG
// folders in a temporary folder), settings written before the start, the port found in its log.
// The helper's ports are fixed (55150..55152), and a test's closed connections keep them from
// other binders for a minute: every run gets a network namespace of its own where it can (root),
// else holds a lock file so that test processes running side by side take their turns.

#include "testing/HttpTestClient.h"
#include "testing/TemporaryFolder.h"

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace helpertest {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

constexpr unsigned short kFirstPort = 55150;
// What a helper started as root writes on standard error, as a line of its own.
constexpr const char* kRunAsRootLine =
    "Travok_Helper runs as root: it serves only root's programs and browser, "
    "not those of the desktop's user; start it as that user\n";
constexpr int kPortCount = 3;

// Gives the calling thread, and the processes and threads it starts, ports of its own (or the turn).
class PortTurn {
public:
    PortTurn();
    ~PortTurn();
    PortTurn(const PortTurn&) = delete;
    PortTurn& operator=(const PortTurn&) = delete;

private:
    int mLock = -1;
};

// Whether a listener without address reuse could bind the port now (a port stays taken for them
// for a while after a connection that its server closed first).
bool IsBindable(unsigned short port);

// Whether something listens on 127.0.0.1:port (a connection is accepted).
bool IsListening(unsigned short port);

// Keeps the helper off 127.0.0.1:port: listens there, unless closed connections of an earlier run
// still hold the port, which keeps the helper off as well.
class OccupiedPort {
public:
    explicit OccupiedPort(unsigned short port);
    ~OccupiedPort();
    OccupiedPort(const OccupiedPort&) = delete;
    OccupiedPort& operator=(const OccupiedPort&) = delete;

private:
    int mSocket = -1;
};

class HelperProcess {
public:
    // program: the executable to run (default: the build's Travok_Helper).
    explicit HelperProcess(const std::string& program = "");
    // Kills the program when it still runs.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Before Start: a setting of the helper's store ("Travok_Helper") or of the workflow
    // server's ("Travok Server"), written as QSettings' INI text.
    void SetSetting(const std::string& application, const std::string& key, const std::string& value);
    // Before Start: a variable of the program's environment, in place of an inherited one.
    void SetEnvironment(const std::string& name, const std::string& value);
    // Before Start: the program gets no such variable.
    void UnsetEnvironment(const std::string& name);
    // Before Start: arguments after the program's path.
    void SetArguments(const std::vector<std::string>& arguments) { mArguments = arguments; }
    // Before Start: a command that starts the program in its place, the program's path and arguments
    // after its own (one that enters namespaces of its own and then runs them); it keeps the process.
    void SetLauncher(const std::vector<std::string>& command) { mLauncher = command; }
    // Before Start: the folder the program runs in (else the test's own).
    void SetWorkingFolder(const std::string& folder) { mWorkingFolder = folder; }
    // Before Start: the program runs as the same user as the other one (its home and XDG folders);
    // its standard output and error still go to files of its own.
    void UseHomeOf(const HelperProcess& other);
    // Before Start: the program runs as the unprivileged user (testing/UnprivilegedUser.h), its home
    // handed over to that user, when the test runs as root; else as the test's own user.
    void RunAsUnprivilegedUser() { mUnprivileged = true; }
    // Before Start: the program's standard error is a pipe that is full and that nobody reads (a
    // terminal's reader that is stopped); StandardError() is empty then.
    void FillStandardError() { mOutputs = Outputs::StandardErrorFull; }
    // Before Start: the program's standard output and error are one pipe that is full and that nobody
    // reads; StandardOutput() and StandardError() are empty then.
    void FillStandardOutputs() { mOutputs = Outputs::BothFull; }
    // Before Start: the program's standard output and error are a pipe whose reader has gone (a launcher
    // that read them and ended); StandardOutput() and StandardError() are empty then.
    void LoseStandardOutputsReader() { mOutputs = Outputs::ReaderGone; }
    // Before Start: the program's standard output and error are these descriptors of the test's (a
    // pipe it watches, a socket, a file of its own); StandardOutput() and StandardError() are empty then.
    void UseStandardOutputs(int inOutput, int inError)
    {
        mOutputs = Outputs::Given;
        mGivenOutputs = {inOutput, inError};
    }
    // Before Start: the program starts with descriptors 0, 1 and 2 closed, as some launchers leave them.
    void CloseStandardDescriptors() { mOutputs = Outputs::Closed; }

    // Starts the program; false when it did not run.
    bool Start();
    // Waits until the helper answers a ping; its port, 0 when it ended or did not answer within
    // inSeconds.
    unsigned short WaitUntilServing(int inSeconds = 20);
    // Sends the request to the helper's port on a new connection of the helper's own user (it
    // serves no other) and reads one reply.
    httptest::Reply Exchange(unsigned short port, const std::string& request) const;
    // The port the program listens on (from /proc), 0 while it does not listen.
    unsigned short ListeningPort() const;
    // Waits for the end of the program: its exit code, -1 when it did not exit (a signal) or
    // -2 when it still ran after timeoutMs.
    int WaitForExit(int timeoutMs);
    int WaitStatus() const { return mWaitStatus; }
    void Signal(int signalNumber);
    pid_t Pid() const { return mPid; }

    const std::string& Home() const { return mUserHome; }
    std::string LogPath() const;
    std::vector<std::string> LogLines() const;
    // Whether a line of the log holds the text.
    bool LogHas(const std::string& text) const;
    // The folder of the user's crash dumps.
    std::string DumpFolder() const;
    std::string DocumentsFolder() const;
    // What the program wrote to its standard output and error so far; standard error without the
    // line a helper started as root writes (kRunAsRootLine), which StandardErrorAsWritten keeps.
    std::string StandardOutput() const;
    std::string StandardError() const;
    std::string StandardErrorAsWritten() const;

    // The build's programs.
    static std::string BuildProgram(const std::string& name);

private:
    void WriteSettings() const;
    // The command line: a wrapper that starts the program, as the unprivileged user where asked, so
    // that it ends with the test process.
    std::vector<std::string> CommandLine() const;

    travok::testing::TemporaryFolder mHome{"travok-helper-home"};
    std::string mUserHome = mHome.Path();
    std::string mProgram;
    std::vector<std::pair<std::string, TextPairs>> mSettings;  // application -> keys
    TextPairs mEnvironment;
    std::vector<std::string> mUnset;
    std::vector<std::string> mArguments;
    std::vector<std::string> mLauncher;
    std::string mWorkingFolder;
    pid_t mPid = -1;
    bool mRunning = false;
    bool mUnprivileged = false;
    enum class Outputs { Files, StandardErrorFull, BothFull, ReaderGone, Closed, Given };
    // Where standard output and error go; false when they could not be set up.
    bool SetUpOutputs(posix_spawn_file_actions_t& ioActions, int& outPipeWriteEnd);

    Outputs mOutputs = Outputs::Files;
    int mFullPipeReadEnd = -1;  // kept open, never read
    std::pair<int, int> mGivenOutputs = {-1, -1};
    int mWaitStatus = 0;
};

}  // namespace helpertest

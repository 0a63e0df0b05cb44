#pragma once

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <string>

namespace travok::testing {

// Waits up to the patience for the child to end: true once it has ended and is reaped (its wait status
// in outStatus where given), or was reaped elsewhere.
bool WaitForChildEnd(pid_t inPid, std::chrono::milliseconds inPatience, int* outStatus = nullptr);

// Waits up to the patience for the child to end, then kills it; the child is reaped either way.
void EndChildProcess(pid_t inPid, std::chrono::milliseconds inPatience);

// A forked copy of the test process that runs one body. Process-wide state the body
// changes stays in the child. The body may stop once to let the parent look at what it
// holds (ReadyAndWait), and may leave a text for the parent (Report). Its return value
// is the child's exit code; an exception that escapes the body gives 101.
class ChildProcess {
public:
    // What the body can do from inside the child.
    class Side {
    public:
        // Tells the parent the child is ready and waits until the parent lets it go on.
        void ReadyAndWait();
        // Adds text for the parent's Report().
        void Report(const std::string& inText);
        // Where Report writes, for code that must write by itself (a signal handler).
        int ReportDescriptor() const { return mReport; }

    private:
        friend class ChildProcess;
        int mReady = -1;
        int mGo = -1;
        int mReport = -1;
    };
    using Body = std::function<int(Side& ioChild)>;

    explicit ChildProcess(const Body& inBody);
    // Lets the child go on and waits for its end.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }
    // True once the child is waiting in ReadyAndWait; false when it ended without getting there.
    bool AwaitReady();
    // Lets a waiting child go on (at once when it asks later).
    void Go();
    // Lets the child go on and waits for its end: its exit code, -1 when it did not exit normally.
    int Wait();
    // The child's status as waitpid gave it (WIFSIGNALED, WTERMSIG ...), once Wait() returned.
    int WaitStatus() const { return mWaitStatus; }
    // What the child reported, complete once Wait() returned.
    const std::string& Report() const { return mReport; }

private:
    pid_t mPid = -1;
    bool mRunning = false;
    int mReady = -1;
    int mGo = -1;
    int mReportPipe = -1;
    int mReadyState = -1;  // -1 not awaited yet, else the answer
    int mExitCode = -1;
    int mWaitStatus = 0;
    std::string mReport;
};

// Runs the body in a child process and returns its exit code (-1 when it did not exit normally).
int RunInChild(const std::function<int()>& inBody);

}  // namespace travok::testing

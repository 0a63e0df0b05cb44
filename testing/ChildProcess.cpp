/*
 * Forks the test process to run one body and links parent and child through three close-on-exec
 * pipes. The child writes one byte on the ready pipe, then blocks reading the go pipe until the
 * parent closes its end. It writes report text that the parent drains in Wait before reaping the
 * child. Every parent end is kept in a process-wide list, so a child forked later closes its
 * siblings' ends and sees end-of-file only from its own parent. Wait calls Go first, so a child
 * parked in ReadyAndWait cannot block the reap, and the destructor runs Wait.
 */
#include "testing/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace travok::testing {

namespace {

// The parent's ends of the pipes of every child still running: a child forked later
// closes them, so that each child sees only its own parent's end close.
std::vector<int>& ParentEnds()
{
    // A function-local static, shared by every ChildProcess in this process.
    static std::vector<int> ends;
    return ends;
}

// Drops the number from the shared list before closing it, so a later fork does not close a number
// that has been reused by then. A negative value means it is already closed, which makes repeated
// calls harmless.
void CloseQuietly(int& ioDescriptor)
{
    if (ioDescriptor < 0)
        return;
    std::vector<int>& ends = ParentEnds();
    ends.erase(std::remove(ends.begin(), ends.end(), ioDescriptor), ends.end());
    close(ioDescriptor);
    ioDescriptor = -1;
}

}  // namespace

void ChildProcess::Side::ReadyAndWait()
{
    // One byte is enough: AwaitReady only checks that a byte arrives.
    const char ready = 1;
    (void)!write(mReady, &ready, 1);
    // The parent never writes on the go pipe, and the child closed its own write end after the
    // fork. This read therefore ends only when the parent closes its end in Go, or when the parent
    // dies.
    char ignored;
    (void)!read(mGo, &ignored, 1);  // returns when the parent closes its end
}

void ChildProcess::Side::Report(const std::string& inText)
{
    // Loops because write may take only part of the text. EINTR retries; zero bytes or any other
    // failure stops and drops the rest.
    for (size_t done = 0; done < inText.size();) {
        const ssize_t count = write(mReport, inText.data() + done, inText.size() - done);
        if (count <= 0 && errno != EINTR)
            return;
        if (count > 0)
            done += size_t(count);
    }
}

// When any pipe2 fails, the constructor returns with mPid -1, so Started() is false and Wait
// returns -1 without waiting.
ChildProcess::ChildProcess(const Body& inBody)
{
    // Programs the child may start hold none of them.
    int ready[2];
    int go[2];
    int report[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (pipe2(go, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    if (pipe2(report, O_CLOEXEC) != 0) {
        for (int descriptor : {ready[0], ready[1], go[0], go[1]})
            close(descriptor);
        return;
    }
    // mRunning is set only for a real child; a failed fork leaves mPid negative.
    mPid = fork();
    mRunning = mPid > 0;
    // Child branch: after closing the listed ends and its own parent ends, the parent holds the
    // only write end of go.
    if (mPid == 0) {
        for (int descriptor : ParentEnds())
            close(descriptor);
        close(ready[0]);
        close(go[1]);
        close(report[0]);
        Side side;
        side.mReady = ready[1];
        side.mGo = go[0];
        side.mReport = report[1];
        int code = 100;
        try {
            code = inBody(side);
        } catch (...) {
            code = 101;
        }
        // _exit skips atexit handlers and static destructors, so state copied from the test
        // process is not torn down a second time in the child.
        _exit(code);
    }
    // With the child's ends closed here, ready and report reach end-of-file once the child has
    // exited.
    close(ready[1]);
    close(go[0]);
    close(report[1]);
    mReady = ready[0];
    mGo = go[1];
    mReportPipe = report[0];
    ParentEnds().insert(ParentEnds().end(), {mReady, mGo, mReportPipe});
    // Fork failed: the ends are closed right after being listed, and CloseQuietly also takes them
    // off the list.
    if (mPid < 0) {
        CloseQuietly(mReady);
        CloseQuietly(mGo);
        CloseQuietly(mReportPipe);
    }
}

ChildProcess::~ChildProcess()
{
    Wait();
}

bool ChildProcess::AwaitReady()
{
    // Reads once and caches the answer. A byte means the child reached ReadyAndWait; end-of-file
    // or an error means it ended first. Later calls return the cached answer without blocking.
    if (mReadyState < 0) {
        char answer = 0;
        mReadyState = mReady >= 0 && read(mReady, &answer, 1) == 1 ? 1 : 0;
    }
    return mReadyState == 1;
}

void ChildProcess::Go()
{
    // Closing rather than writing releases the child whether it already waits or calls
    // ReadyAndWait later, because its read then returns end-of-file at once.
    CloseQuietly(mGo);
}

int ChildProcess::Wait()
{
    // Go comes before draining the report; a child waiting in ReadyAndWait would otherwise keep
    // its report end open, and the loop below would never reach end-of-file.
    Go();
    if (!mRunning)
        return mExitCode;
    char buffer[256];
    for (ssize_t count; (count = read(mReportPipe, buffer, sizeof buffer)) != 0;) {
        if (count > 0)
            mReport.append(buffer, size_t(count));
        else if (errno != EINTR)
            break;
    }
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(mPid, &status, 0)) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3. A death by SIGSEGV gives -1, and mWaitStatus keeps the signal for
    // WaitStatus().
    mExitCode = ended == mPid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    mWaitStatus = status;
    mRunning = false;
    CloseQuietly(mReady);
    CloseQuietly(mReportPipe);
    return mExitCode;
}

int RunInChild(const std::function<int()>& inBody)
{
    // The temporary's destructor calls Wait again; mRunning is false by then, so it just returns
    // the stored code.
    return ChildProcess([&inBody](ChildProcess::Side&) { return inBody(); }).Wait();
}

bool WaitForChildEnd(pid_t inPid, std::chrono::milliseconds inPatience, int* outStatus)
{
    // Polls with WNOHANG every 10 ms, and at least once even with zero patience. ECHILD counts as
    // ended because the child was already reaped elsewhere.
    const auto deadline = std::chrono::steady_clock::now() + inPatience;
    do {
        const pid_t done = waitpid(inPid, outStatus, WNOHANG);
        if (done == inPid || (done < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void EndChildProcess(pid_t inPid, std::chrono::milliseconds inPatience)
{
    if (WaitForChildEnd(inPid, inPatience))
        return;
    // SIGKILL cannot be caught, so the blocking waitpid that follows returns.
    kill(inPid, SIGKILL);
    waitpid(inPid, nullptr, 0);
}

}  // namespace travok::testing

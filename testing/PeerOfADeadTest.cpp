/*
 * Forks a copy of the test that starts a peer, reports the peer's id through ChildProcess and
 * kills itself with SIGKILL. The parent then checks from outside whether the peer ends and whether
 * the copy's output pipe reaches end of file. Both waits share one deadline.
 */
#include "testing/PeerOfADeadTest.h"

#include "testing/ChildProcess.h"
#include "testing/Descriptor.h"
#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace travok::testing {

namespace {

// Whether the process ends before the deadline (a process that is gone already has ended).
bool EndsBefore(pid_t inProcess, std::chrono::steady_clock::time_point inDeadline)
{
    // A pidfd becomes readable when its process ends. If it cannot be opened because the process
    // is already gone (ESRCH), the process counts as ended.
    Descriptor process(int(syscall(SYS_pidfd_open, inProcess, 0)));
    if (process.Get() < 0)
        return errno == ESRCH;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            inDeadline - std::chrono::steady_clock::now());
        pollfd entry{process.Get(), POLLIN, 0};
        // A deadline already past still gets one poll with a zero timeout; after EINTR the
        // remaining time is computed again.
        const int ready = poll(&entry, 1, int(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

}  // namespace

PeerOfADeadTest StartPeerAndDie(const std::function<pid_t()>& inStartPeer, std::chrono::seconds inPatience)
{
    PeerOfADeadTest outcome;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return outcome;
    Descriptor outputRead(ends[0]);
    Descriptor outputWrite(ends[1]);
    // What the copy leaves in its temporary folders goes with this one.
    const TemporaryFolder temporary("dead-test");
    ChildProcess test([&](ChildProcess::Side& ioTest) {
        setenv("TMPDIR", temporary.Path().c_str(), 1);
        dup2(outputWrite.Get(), STDOUT_FILENO);
        dup2(outputWrite.Get(), STDERR_FILENO);
        ioTest.Report(std::to_string(inStartPeer()));
        raise(SIGKILL);
        return 0;
    });
    // The parent's write end is closed so that end of file depends only on the copy and whatever
    // still holds its output.
    outputWrite.Reset();
    test.Wait();
    try {
        // A copy that died before reporting leaves text that stoi cannot parse, so peer stays -1.
        outcome.peer = pid_t(std::stoi(test.Report()));
    } catch (const std::exception&) {
        return outcome;
    }
    if (outcome.peer <= 0)
        return outcome;
    const auto deadline = std::chrono::steady_clock::now() + inPatience;
    std::string output;
    // Reads until end of file, which comes only once every holder of the write end, including the
    // peer if it kept it, has closed it.
    outcome.outputClosed = ReadUntil(outputRead.Get(), output, deadline, false);
    outcome.ended = EndsBefore(outcome.peer, deadline);
    if (!outcome.ended)
        kill(outcome.peer, SIGKILL);
    return outcome;
}

}  // namespace travok::testing

#include "platform/minidump/DumperProcess.h"

#include "platform/minidump/CrashSignals.h"
#include "platform/minidump/SafeCalls.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace minidump {

namespace {

struct CloneJob {
    int fd;
    int goFd;  // a byte arrives once the crashed process has named the clone its tracer
    const Crash* crash;
    CrashWorkspace* space;
};

// The clone has signal actions of its own: a fault in it ends the clone alone, and the crashed
// process falls back to its own dump.
void UseDefaultCrashActions()
{
    for (int signal : kCrashSignals) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigaction(signal, &action, nullptr);
    }
}

// The clone's exit codes.
constexpr int kCloneWrote = 0;
constexpr int kCloneDidNotBegin = 1;
constexpr int kCloneCouldNotWrite = 2;

int DumpInClone(void* argument)
{
    const CloneJob& job = *static_cast<const CloneJob*>(argument);
    UseDefaultCrashActions();
    char go = 0;
    if (sys::Read(job.goFd, &go, 1) != 1)
        return kCloneDidNotBegin;
    CrashWorkspace& space = *job.space;
    space.threadCount =
        StopThreads(job.crash->processId, job.crash->threadId, space.threads, 1, CrashWorkspace::kMaxThreads,
                    space.readBuffer, sizeof space.readBuffer, space.processThreadCount);
    const bool written = WriteMinidump(job.fd, *job.crash, space);
    ResumeThreads(space.threads, space.threadCount);
    return written ? kCloneWrote : kCloneCouldNotWrite;
}

}  // namespace

CloneDump WriteDumpFromClone(int fd, const Crash& crash, CrashWorkspace& space)
{
    int go[2];
    if (syscall(SYS_pipe2, go, O_CLOEXEC) != 0)
        return CloneDump::kNotMade;
    CloneJob job = {fd, go[0], &crash, &space};
    // No exit signal: the program's own SIGCHLD handler must not run for the clone.
    const pid_t child = sys::Clone(DumpInClone, space.dumperStack + sizeof space.dumperStack,
                                   CLONE_VM | CLONE_FS | CLONE_UNTRACED, &job);
    sys::Close(go[0]);
    if (child < 0) {
        sys::Close(go[1]);
        return CloneDump::kNotMade;
    }
    // Under Yama's restricted ptrace a process may trace only its descendants, unless the traced
    // process names its tracer. Without Yama this fails, and nothing is needed.
    syscall(SYS_prctl, PR_SET_PTRACER, child, 0, 0, 0);
    const char byte = 'g';
    sys::Write(go[1], &byte, 1);
    sys::Close(go[1]);
    int status = 0;
    long waited;
    do {
        waited = syscall(SYS_wait4, child, &status, __WALL, nullptr);
    } while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) == kCloneDidNotBegin)
        return CloneDump::kNotMade;
    return WEXITSTATUS(status) == kCloneWrote ? CloneDump::kWritten : CloneDump::kNotWritten;
}

}  // namespace minidump

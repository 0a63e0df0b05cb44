#pragma once

// Stops a piece of code at its system calls, so that a test can do there what another program would do
// at that very moment (append to a file, create or remove one): a race, run the same way every time,
// however fast the machine is.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace filesystemtest {

// A system call of the traced process, at its entry or at its return.
struct SystemCallStop {
    long number;
    unsigned long long arguments[6];
    bool returning;
    long long value;  // at the return: the result, or -errno
};

// Runs the body in a forked child traced from its start to its end; at each entry into and return from a
// system call of the child's, inAtStop runs here while the child waits. The child ends with _exit and the
// body's answer: its exit code, -1 when it did not exit normally. Only where no other child process runs
// meanwhile (the tracer waits for any), and for a body that starts no threads.
inline int RunWithSystemCallStops(const std::function<int()>& inBody,
                                  const std::function<void(const SystemCallStop&)>& inAtStop)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::_exit(inBody());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return -1;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    SystemCallStop stop = {};
    for (;;) {
        if (::waitpid(child, &status, 0) != child)
            return -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return -1;
        int signal = WSTOPSIG(status);
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info = {};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0) {
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    stop.number = long(info.entry.nr);
                    for (int at = 0; at < 6; ++at)
                        stop.arguments[at] = info.entry.args[at];
                    stop.returning = false;
                    inAtStop(stop);
                } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                    stop.returning = true;
                    stop.value = info.exit.rval;
                    inAtStop(stop);
                }
            }
            signal = 0;
        }
        ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
    }
}

}  // namespace filesystemtest

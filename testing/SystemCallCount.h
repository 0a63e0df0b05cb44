#pragma once

// The system calls a piece of code makes, counted by the kernel's process tracing (ptrace): a test of
// what an operation costs that does not depend on the machine's speed.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <set>

namespace travok::testing {

struct SystemCallCount {
    std::map<long, long> byNumber;
    long directoryOpens = 0;  // openat with O_DIRECTORY
    bool completed = false;   // the body ran to its end

    long Of(std::initializer_list<long> inNumbers) const
    {
        long total = 0;
        for (const long number : inNumbers) {
            const auto found = byNumber.find(number);
            total += found == byNumber.end() ? 0 : found->second;
        }
        return total;
    }
    // Every call that asks for an item's status.
    long StatCalls() const { return Of({SYS_stat, SYS_lstat, SYS_fstat, SYS_newfstatat, SYS_statx}); }
    long All() const
    {
        long total = 0;
        for (const auto& each : byNumber)
            total += each.second;
        return total;
    }
};

// Runs the body in a forked child of the calling process, traced from its start to its end with the
// threads it starts (and the program it may run instead). The child ends with _exit: what the calling
// process set up is not the child's to end. Only where no other child process runs meanwhile (the
// tracer waits for any).
inline SystemCallCount CountSystemCalls(const std::function<void()>& inBody)
{
    SystemCallCount count;
    const pid_t child = ::fork();
    if (child < 0)
        return count;
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        inBody();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return count;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    std::set<pid_t> threads = {child};
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    for (;;) {
        const pid_t thread = ::waitpid(-1, &status, __WALL);
        if (thread < 0)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (thread != child)
                continue;
            count.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            break;
        }
        int signal = WSTOPSIG(status);
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info = {};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, thread, sizeof info, &info) > 0
                && info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                ++count.byNumber[long(info.entry.nr)];
                if (info.entry.nr == SYS_openat && (info.entry.args[2] & O_DIRECTORY) != 0)
                    ++count.directoryOpens;
            }
            signal = 0;
        } else if (signal == SIGTRAP && (status >> 16) != 0) {
            signal = 0;  // a thread was started, or a program
        } else if (signal == SIGSTOP && threads.insert(thread).second) {
            signal = 0;  // a new thread's first stop
        }
        ::ptrace(PTRACE_SYSCALL, thread, nullptr, signal);
    }
    return count;
}

}  // namespace travok::testing

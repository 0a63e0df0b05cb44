#pragma once

// The system calls a piece of code makes, counted by the kernel's process tracing (ptrace): a test of
// what an operation costs that does not depend on the machine's speed.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace travok::testing {

struct SystemCallCount {
    std::map<long, long> byNumber;
    std::map<pid_t, long>
        byThread;             // the calls of each thread but its waits for another (futex, sched_yield)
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
    // The calls of the thread that made the most: the work that no other thread took on.
    long OfTheBusiestThread() const
    {
        long most = 0;
        for (const auto& each : byThread)
            most = std::max(most, each.second);
        return most;
    }
    // Every call the code made.
    long All() const
    {
        long total = 0;
        for (const auto& each : byNumber)
            total += each.second;
        return total;
    }
    // Every call but those that map and unmap memory: the allocator makes them when its heap grows or
    // shrinks, which follows the state of the heap rather than the work counted.
    long AllButMemoryManagement() const
    {
        return All() - Of({SYS_mmap, SYS_munmap, SYS_mremap, SYS_brk, SYS_madvise, SYS_mprotect});
    }
    // The work of every thread: neither memory management nor the waits of one thread for another, whose
    // number depends on how the threads meet.
    long Work() const { return AllButMemoryManagement() - Of({SYS_futex, SYS_sched_yield}); }
};

// Where the code of the sanitizer runtimes lies in this process (GCC links them as shared
// libraries): the calls they make for their own book-keeping, mapping memory for their allocator and
// shadow, are not the calls of the code they watch. Empty in a build without sanitizers.
inline std::vector<std::pair<std::uintptr_t, std::uintptr_t>> SanitizerRuntimeCode()
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    std::ifstream maps("/proc/self/maps");
    // "<start>-<end> <permissions> <offset> <device> <inode> <path>"
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        const std::string name = path.substr(path.rfind('/') + 1);
        const bool runtime = name.rfind("libasan.", 0) == 0 || name.rfind("libtsan.", 0) == 0
                             || name.rfind("libubsan.", 0) == 0 || name.rfind("liblsan.", 0) == 0;
        if (runtime && permissions.find('x') != std::string::npos) {
            const std::size_t dash = range.find('-');
            ranges.emplace_back(std::stoull(range.substr(0, dash), nullptr, 16),
                                std::stoull(range.substr(dash + 1), nullptr, 16));
        }
    }
    return ranges;
}

// Runs the body in a forked child of the calling process, traced from its start to its end with the
// threads it starts (and the program it may run instead), and counts the calls the body's code makes:
// those of a sanitizer's runtime are left out. The child ends with _exit: what the calling process set
// up is not the child's to end. Only where no other child process runs meanwhile (the tracer waits
// for any).
inline SystemCallCount CountSystemCalls(const std::function<void()>& inBody)
{
    SystemCallCount count;
    const auto runtime = SanitizerRuntimeCode();
    const auto madeByTheRuntime = [&runtime](std::uintptr_t inAddress) {
        return std::any_of(runtime.begin(), runtime.end(), [inAddress](const auto& inRange) {
            return inAddress >= inRange.first && inAddress < inRange.second;
        });
    };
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
                && info.op == PTRACE_SYSCALL_INFO_ENTRY && !madeByTheRuntime(info.instruction_pointer)) {
                ++count.byNumber[long(info.entry.nr)];
                if (info.entry.nr != SYS_futex && info.entry.nr != SYS_sched_yield)
                    ++count.byThread[thread];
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

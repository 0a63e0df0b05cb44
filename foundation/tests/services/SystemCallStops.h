#pragma once

// Stops a piece of code at its system calls, so that a test can do there what another program would do
// at that very moment (append to a file, create or remove one): a race, run the same way every time,
// however fast the machine is.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace filesystemtest {

// A system call of the traced process, at its entry or at its return.
struct SystemCallStop {
    pid_t process;
    long number;
    unsigned long long arguments[6];
    bool returning;
    long long value;  // at the return: the result, or -errno
};

// A rename of any form.
inline bool IsRename(const SystemCallStop& inStop)
{
    return inStop.number == SYS_rename || inStop.number == SYS_renameat || inStop.number == SYS_renameat2;
}

// The text at the address in the stopped process (a path argument).
inline std::string TextAt(const SystemCallStop& inStop, unsigned long long inAddress)
{
    // In pieces that never cross a page, which may be the last one mapped.
    std::string text;
    for (unsigned long long at = inAddress; text.size() < 4096;) {
        char piece[256];
        const size_t room = sizeof piece - at % sizeof piece;
        const struct iovec local = {piece, room};
        const struct iovec remote = {reinterpret_cast<void*>(at), room};
        if (::process_vm_readv(inStop.process, &local, 1, &remote, 1, 0) != ssize_t(room))
            break;
        for (size_t byte = 0; byte < room; ++byte) {
            if (piece[byte] == '\0')
                return text;
            text += piece[byte];
        }
        at += room;
    }
    return text;
}

// The old and the new path of a rename, at its entry.
inline std::string RenamedFrom(const SystemCallStop& inStop)
{
    return TextAt(inStop, inStop.number == SYS_rename ? inStop.arguments[0] : inStop.arguments[1]);
}

inline std::string RenamedTo(const SystemCallStop& inStop)
{
    return TextAt(inStop, inStop.number == SYS_rename ? inStop.arguments[1] : inStop.arguments[3]);
}

// A write of file data of any form.
inline bool WritesData(const SystemCallStop& inStop)
{
    return inStop.number == SYS_copy_file_range || inStop.number == SYS_write || inStop.number == SYS_pwrite64
           || inStop.number == SYS_sendfile;
}

// The file that a descriptor of the stopped process names (its path as the kernel tells it).
inline std::string DescriptorTarget(const SystemCallStop& inStop, unsigned long long inDescriptor)
{
    char target[4096] = {};
    const std::string link =
        "/proc/" + std::to_string(inStop.process) + "/fd/" + std::to_string(inDescriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

// A write of file data of any form into a file below the folder (a path as the kernel tells it): the
// process may write elsewhere before (instrumented, its runtime does).
inline bool WritesDataBelow(const SystemCallStop& inStop, const std::string& inFolder)
{
    const unsigned long long written =
        inStop.number == SYS_copy_file_range ? inStop.arguments[2] : inStop.arguments[0];
    return WritesData(inStop) && DescriptorTarget(inStop, written).rfind(inFolder + "/", 0) == 0;
}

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
    stop.process = child;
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

/*
 * Thin wrappers that enter the Linux kernel through syscall() directly, plus byte and string
 * helpers that touch only their arguments, so crash-handling code never takes the C library's
 * locks or allocates. The calls that can be interrupted (openat, read and each write pass) are
 * retried on EINTR. The others are issued once, and their result is either ignored or compared
 * with the size asked for. Clone writes the child's start frame onto the given stack and enters
 * the kernel in inline assembly, so the child never returns into the caller's frames.
 */
#include "platform/minidump/SafeCalls.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/random.h>
#include <signal.h>
#include <sys/uio.h>
#include <time.h>

namespace minidump::sys {

int OpenAt(int folderFd, const char* name, int flags, int mode)
{
    long fd;
    do {
        // syscall() gives -1 and sets errno on failure, so an EINTR interruption is retried with
        // the same arguments.
        fd = syscall(SYS_openat, folderFd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

void Close(int fd)
{
    syscall(SYS_close, fd);
}

void UnlinkAt(int folderFd, const char* name)
{
    syscall(SYS_unlinkat, folderFd, name, 0);
}

ssize_t Read(int fd, void* buffer, size_t size)
{
    long n;
    do {
        n = syscall(SYS_read, fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The loop stops on a 0 return or a non-EINTR error and reports a short count rather than -1. For
// example, a 100-byte write that stores 60 bytes and then fails returns 60.
size_t Write(int fd, const void* data, size_t size, int64_t offset)
{
    const char* p = static_cast<const char*>(data);
    size_t written = 0;
    while (written < size) {
        // With an offset, each pass writes at offset plus what is already written, so a partial
        // pwrite resumes at the right place.
        long n = offset < 0
                     ? syscall(SYS_write, fd, p + written, size - written)
                     : syscall(SYS_pwrite64, fd, p + written, size - written, offset + int64_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    return written;
}

pid_t ProcessId()
{
    return static_cast<pid_t>(syscall(SYS_getpid));
}

pid_t ThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

bool ReadMemory(void* to, uint64_t address, size_t size)
{
    struct iovec local = {to, size};
    struct iovec remote = {reinterpret_cast<void*>(address), size};
    // Reading its own pid through process_vm_readv makes the kernel report an unreadable address
    // as an error or a short count instead of raising SIGSEGV; only a full count counts as
    // success.
    return syscall(SYS_process_vm_readv, ProcessId(), &local, 1, &remote, 1, 0) == static_cast<long>(size);
}

uint64_t MonotonicNanoseconds()
{
    struct timespec now = {};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    // For example, 2 s and 5 ns give 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void Pause(uint64_t nanoseconds)
{
    struct timespec time = {static_cast<time_t>(nanoseconds / 1000000000u),
                            static_cast<long>(nanoseconds % 1000000000u)};
    syscall(SYS_nanosleep, &time, nullptr);
}

pid_t Clone(int (*function)(void*), void* stack, unsigned long flags, void* argument)
{
    // The child finds the function and its argument on its stack.
    void** top = static_cast<void**>(stack);
    *--top = argument;
    *--top = reinterpret_cast<void*>(function);
    // The two remaining clone arguments are zero, so no thread-pointer or thread-id address is
    // passed to the kernel.
    register long tls asm("r10") = 0;
    register long childTid asm("r8") = 0;
    long result;
    // A zero rax means this is the child. It clears rbp so unwinders see the end of the frame
    // chain, pops the function and argument pushed above, and calls it. It then hands the result
    // to exit, which does not return. After both pops rsp is back at the 16-byte aligned top, so
    // the call gives the callee the alignment the ABI expects. The parent jumps to label 1 with
    // the pid or a negative error. rcx and r11 are listed as clobbered because syscall overwrites
    // them.
    asm volatile(
        "syscall\n\t"
        "testq %%rax, %%rax\n\t"
        "jnz 1f\n\t"
        "xorl %%ebp, %%ebp\n\t"
        "popq %%rax\n\t"
        "popq %%rdi\n\t"
        "callq *%%rax\n\t"
        "movq %%rax, %%rdi\n\t"
        "movl %[exit], %%eax\n\t"
        "syscall\n\t"
        "hlt\n\t"
        "1:\n\t"
        : "=a"(result)
        : "0"(long(SYS_clone)), "D"(flags), "S"(top), "d"(0L), "r"(tls), "r"(childTid), [exit] "i"(SYS_exit)
        : "rcx", "r11", "memory");
    // The raw system call returns -errno, which is turned into -1 plus errno as the C library
    // would do.
    if (result < 0) {
        errno = static_cast<int>(-result);
        return -1;
    }
    return static_cast<pid_t>(result);
}

void SignalSelf(int signal)
{
    syscall(SYS_tgkill, ProcessId(), ThreadId(), signal);
}

uint64_t RealTimeSeconds()
{
    struct timespec now = {};
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec);
}

bool Random(void* buffer, size_t size)
{
    // GRND_NONBLOCK makes the call fail instead of waiting while the pool is not ready; a short
    // fill also gives false.
    return syscall(SYS_getrandom, buffer, size, GRND_NONBLOCK) == static_cast<long>(size);
}

void SleepForever()
{
    // An interrupted nap simply goes round the loop again.
    for (;;) {
        struct timespec second = {1, 0};
        syscall(SYS_nanosleep, &second, nullptr);
    }
}

size_t Length(const char* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

bool Equal(const char* a, size_t aLength, const char* b, size_t bLength)
{
    // The lengths are compared first, so a prefix never matches; neither string needs a
    // terminating zero.
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Plain loops: the compiler may turn them into memcpy/memset, which are async-signal-safe too.
void Copy(void* to, const void* from, size_t size)
{
    auto* t = static_cast<char*>(to);
    auto* f = static_cast<const char*>(from);
    for (size_t i = 0; i < size; ++i)
        t[i] = f[i];
}

void Zero(void* to, size_t size)
{
    auto* t = static_cast<char*>(to);
    for (size_t i = 0; i < size; ++i)
        t[i] = 0;
}

// Digits are collected lowest first and then reversed into out. The do-while writes "0" for zero,
// and 20 places hold the largest uint64_t, so out needs room for up to 20 characters. For example,
// 407 is collected as "704", written as "407" and gives 3.
size_t FormatDecimal(char* out, uint64_t value)
{
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (size_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

}  // namespace minidump::sys

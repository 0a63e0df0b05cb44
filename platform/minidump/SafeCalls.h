#pragma once

// System calls made straight to the kernel, for code that runs in a signal handler of a crashed
// process: no allocation, no locks, no stdio.

#include <stddef.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace minidump::sys {

int OpenAt(int folderFd, const char* name, int flags, int mode);
void Close(int fd);
void UnlinkAt(int folderFd, const char* name);
// Reads up to size bytes; 0 at the end, -1 on failure.
ssize_t Read(int fd, void* buffer, size_t size);
// Writes at offset, or at the file position when offset is negative, going on after partial
// writes; returns how many bytes were written (size unless the kernel refused).
size_t Write(int fd, const void* data, size_t size, int64_t offset = -1);
pid_t ProcessId();
pid_t ThreadId();
// Copies size bytes of this process's memory at address; false, without a fault, when any of
// them cannot be read.
bool ReadMemory(void* to, uint64_t address, size_t size);
// The number of nanoseconds on the monotonic clock.
uint64_t MonotonicNanoseconds();
// Gives the processor to other threads for about the given time.
void Pause(uint64_t nanoseconds);
// Starts a process that runs function(argument) on stack (its highest address, 16-byte aligned)
// and ends with its result, like the C library's clone but straight through the system call:
// wrappers that sanitizers put around clone do not work with CLONE_VM. The child's pid, or -1.
pid_t Clone(int (*function)(void*), void* stack, unsigned long flags, void* argument);
// Sends signal to the calling thread.
void SignalSelf(int signal);
uint64_t RealTimeSeconds();
// Fills size bytes from the kernel's random source; false when it has none yet.
bool Random(void* buffer, size_t size);
void SleepForever();

// String helpers that touch nothing but their arguments.
size_t Length(const char* text);
bool Equal(const char* a, size_t aLength, const char* b, size_t bLength);
void Copy(void* to, const void* from, size_t size);
void Zero(void* to, size_t size);
// Writes value in decimal at out, without a terminating zero; returns the number of digits.
size_t FormatDecimal(char* out, uint64_t value);

}  // namespace minidump::sys

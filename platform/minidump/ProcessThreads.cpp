/*
 * Stops the other threads of a process with ptrace so their registers can be read for a dump, then
 * lets them go. StopThreads lists /proc/<pid>/task, seizes and interrupts each thread except the
 * one to skip, waits until each reports a stop or a deadline passes, and reads the registers of
 * the stopped ones into ThreadRecords appended after those the caller already has. It marks the
 * records it fills as attached, and ResumeThreads detaches just those; a thread whose registers
 * cannot be read is detached at once. CountThreads only counts the task entries.
 */
#include "platform/minidump/ProcessThreads.h"

#include "platform/minidump/SafeCalls.h"
#include "platform/minidump/ThreadContext.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

namespace minidump {

namespace {

// A thread in an uninterruptible wait does not stop; the dump goes on without it after this long.
constexpr uint64_t kStopPatienceNs = 2000000000;
// The pause between polls of a wait that found nothing to report.
constexpr uint64_t kPollPauseNs = 50000;
// Threads stopped in one go; their ids are kept on the stack.
constexpr size_t kMaxStopped = 1024;

long Ptrace(int request, pid_t thread, void* address = nullptr, void* data = nullptr)
{
    return syscall(SYS_ptrace, request, thread, address, data);
}

// "/proc/<pid>/task"
void TaskFolder(pid_t pid, char* path)
{
    // Copying 6 bytes of "/task" takes its terminating NUL too; a ten-digit pid needs 22 bytes.
    sys::Copy(path, "/proc/", 6);
    size_t length = 6 + sys::FormatDecimal(path + 6, static_cast<uint64_t>(pid));
    sys::Copy(path + length, "/task", 6);
}

bool ParseThreadId(const char* name, pid_t& id)
{
    // Empty names and any name with a non-digit are rejected, which drops the "." and ".."
    // entries.
    if (*name == '\0')
        return false;
    uint64_t value = 0;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9' || value > 0x7fffffff)
            return false;
        value = value * 10 + static_cast<uint64_t>(*name - '0');
    }
    id = static_cast<pid_t>(value);
    return true;
}

// Seizes and interrupts every thread of the folder but skip, up to capacity; their ids go into ids.
// listed counts every thread of the folder.
size_t SeizeThreads(int folder, pid_t skip, pid_t* ids, size_t capacity, char* buffer, size_t bufferSize,
                    size_t& listed)
{
    size_t count = 0;
    listed = 0;
    for (;;) {
        // Each call continues the listing where the previous one stopped; 0 at the end, or an
        // error, returns the ids gathered so far.
        long length = syscall(SYS_getdents64, folder, buffer, bufferSize);
        if (length <= 0)
            return count;
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            // The offset moves on before parsing, so a skipped entry still advances the loop.
            at += entry->d_reclen;
            pid_t id = 0;
            if (!ParseThreadId(entry->d_name, id))
                continue;
            // listed counts every numeric entry, including the skipped thread and those that were
            // not seized.
            ++listed;
            if (count == capacity || id == skip)
                continue;
            // Seized rather than attached: no SIGSTOP is sent that could stay pending afterwards.
            if (Ptrace(PTRACE_SEIZE, id) != 0)
                continue;
            // The interrupt puts the seized thread into a stop that AwaitStops then waits for;
            // only threads for which it succeeded are kept.
            if (Ptrace(PTRACE_INTERRUPT, id) == 0)
                ids[count++] = id;
        }
    }
}

int Find(const pid_t* ids, size_t count, pid_t id)
{
    for (size_t i = 0; i < count; ++i)
        if (ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

// Waits for the seized threads to stop; ids[i] becomes 0 for a thread that did not.
void AwaitStops(pid_t* ids, size_t count)
{
    // Parallel to ids; count never exceeds kMaxStopped, because StopThreads limits room to it.
    bool stopped[kMaxStopped] = {};
    size_t waiting = count;
    const uint64_t deadline = sys::MonotonicNanoseconds() + kStopPatienceNs;
    while (waiting > 0) {
        int status = 0;
        // __WALL takes reports from the seized threads as well, and WNOHANG lets the loop check
        // the deadline between polls.
        pid_t id = static_cast<pid_t>(syscall(SYS_wait4, -1, &status, __WALL | WNOHANG, nullptr));
        if (id < 0 && errno == EINTR)
            continue;
        if (id < 0)
            break;
        if (id == 0) {
            if (sys::MonotonicNanoseconds() > deadline)
                break;
            sys::Pause(kPollPauseNs);
            continue;
        }
        int index = Find(ids, count, id);
        // Reports for unknown ids, or for threads already counted, are ignored, so each thread
        // lowers waiting once.
        if (index < 0 || stopped[index])
            continue;
        stopped[index] = WIFSTOPPED(status);
        if (!stopped[index])
            ids[index] = 0;  // it ended meanwhile
        --waiting;
    }
    // A thread that never reported before the deadline counts as not stopped.
    for (size_t i = 0; i < count; ++i)
        if (!stopped[i])
            ids[i] = 0;
}

}  // namespace

size_t CountThreads(pid_t pid, char* buffer, size_t bufferSize)
{
    char path[32];
    TaskFolder(pid, path);
    // If the folder cannot be opened, the count is 0.
    int folder = sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0)
        return 0;
    size_t listed = 0;
    for (long length; (length = syscall(SYS_getdents64, folder, buffer, bufferSize)) > 0;)
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            pid_t id = 0;
            if (ParseThreadId(entry->d_name, id))
                ++listed;
        }
    sys::Close(folder);
    return listed;
}

size_t StopThreads(pid_t pid, pid_t skip, ThreadRecord* records, size_t count, size_t capacity, char* buffer,
                   size_t bufferSize, size_t& outListed)
{
    outListed = 0;
    char path[32];
    TaskFolder(pid, path);
    int folder = sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    // Without the task folder no thread is added, and outListed stays 0.
    if (folder < 0)
        return count;
    pid_t ids[kMaxStopped];
    // Room is the smaller of the records left and kMaxStopped: with capacity 1024 and one record
    // already in, 1023 threads can be seized.
    const size_t room = capacity - count < kMaxStopped ? capacity - count : kMaxStopped;
    const size_t seized = SeizeThreads(folder, skip, ids, room, buffer, bufferSize, outListed);
    sys::Close(folder);
    AwaitStops(ids, seized);

    for (size_t i = 0; i < seized; ++i) {
        if (ids[i] == 0)
            continue;
        user_regs_struct registers;
        user_fpregs_struct floatingPoint;
        // Both register sets are needed; a thread missing either is detached and not recorded.
        if (Ptrace(PTRACE_GETREGS, ids[i], nullptr, &registers) != 0
            || Ptrace(PTRACE_GETFPREGS, ids[i], nullptr, &floatingPoint) != 0) {
            Ptrace(PTRACE_DETACH, ids[i]);
            continue;
        }
        ThreadRecord& record = records[count++];
        record.id = ids[i];
        record.attached = true;
        ContextFromPtrace(record.context, registers, floatingPoint);
    }
    return count;
}

void ResumeThreads(const ThreadRecord* records, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (records[i].attached)
            Ptrace(PTRACE_DETACH, records[i].id);
}

}  // namespace minidump

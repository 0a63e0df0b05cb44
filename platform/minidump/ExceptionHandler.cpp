#include "platform/minidump/ExceptionHandler.h"

#include "platform/minidump/CrashSignals.h"
#include "platform/minidump/DumperProcess.h"
#include "platform/minidump/MinidumpWriter.h"
#include "platform/minidump/SafeCalls.h"
#include "platform/minidump/ThreadContext.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace google_breakpad {

namespace {

using minidump::kCrashSignals;
constexpr int kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// Signal handlers are process-wide: one handler at a time, in static storage.
enum State { kIdle, kCrashing, kChanging };
std::atomic<int> gState{kIdle};
ExceptionHandler* gHandler = nullptr;
struct sigaction gPreviousActions[kSignalCount];
// The crash being handled: its thread and signal, and the dump while it is being written (-1 and
// empty otherwise).
std::atomic<pid_t> gCrashingThread{0};
int gCrashSignal = 0;
int gDumpFolderFd = -1;
char gDumpInProgress[48] = {};
// The handler whose callback runs for a dump that was written; null otherwise.
const ExceptionHandler* gReportingHandler = nullptr;

// Kept for the rest of the process once made, so that no handler ever runs on freed memory.
minidump::CrashWorkspace* gWorkspace = nullptr;
void* gAlternateStack = nullptr;
constexpr size_t kAlternateStackSize = 256 * 1024;

void* MapPrivate(size_t size)
{
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// The workspace lies above an inaccessible page, which stops an overrun of the dumper's stack
// at its start.
minidump::CrashWorkspace* MapWorkspace()
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* memory = static_cast<char*>(MapPrivate(page + sizeof(minidump::CrashWorkspace)));
    if (!memory || mprotect(memory, page, PROT_NONE) != 0)
        return nullptr;
    return reinterpret_cast<minidump::CrashWorkspace*>(memory + page);
}

bool PrepareMemory()
{
    if (!gWorkspace)
        gWorkspace = MapWorkspace();
    if (!gAlternateStack)
        gAlternateStack = MapPrivate(kAlternateStackSize);
    return gWorkspace && gAlternateStack;
}

// The calling thread gets our alternate stack unless it has one already, so that a stack
// overflow can still be reported.
void UseAlternateStack()
{
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack_t ours = {};
    ours.ss_sp = gAlternateStack;
    ours.ss_size = kAlternateStackSize;
    sigaltstack(&ours, nullptr);
}

// After the dump: the default actions come back and the signal is sent again, so that the
// process ends with it once the handler returns.
void EndWithSignal(int signal)
{
    for (int s : kCrashSignals) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
    minidump::sys::SignalSelf(signal);
}

// The handler itself crashed (an abort in the C library while the reporter starts, say): nothing
// of it can be trusted to end any more, so the process ends at once with the crash it was handling.
// A dump that was still being written is no dump; one that was written stays.
[[noreturn]] void EndAfterACrashInTheHandler()
{
    if (gDumpInProgress[0] != '\0')
        minidump::sys::UnlinkAt(gDumpFolderFd, gDumpInProgress);
    // The dump stays: the callback's owner says that it was not reported (once, should that crash too).
    if (const ExceptionHandler* reporting = gReportingHandler) {
        gReportingHandler = nullptr;
        reporting->TellCallbackCrashed();
    }
    for (int s : kCrashSignals) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
    sigset_t first;
    sigemptyset(&first);
    sigaddset(&first, gCrashSignal);
    sigprocmask(SIG_UNBLOCK, &first, nullptr);
    minidump::sys::SignalSelf(gCrashSignal);
    // Not reached: the signal's default action ends the process.
    syscall(SYS_exit_group, 128 + gCrashSignal);
    __builtin_unreachable();
}

void OnSignal(int signal, siginfo_t* info, void* userContext)
{
    int savedErrno = errno;
    int expected = kIdle;
    if (!gState.compare_exchange_strong(expected, kCrashing)) {
        // Another thread is writing its dump and will end the process; or the handler is being
        // taken away right now, and the default action ends it.
        if (expected == kCrashing) {
            if (gCrashingThread.load() == minidump::sys::ThreadId())
                EndAfterACrashInTheHandler();
            minidump::sys::SleepForever();
        }
        EndWithSignal(signal);
        errno = savedErrno;
        return;
    }
    gCrashSignal = signal;
    gCrashingThread.store(minidump::sys::ThreadId());
    if (gHandler)
        gHandler->HandleCrash(signal, info, userContext);
    EndWithSignal(signal);
    errno = savedErrno;
}

// Makes a random UUID text (36 characters and a zero) without allocating.
void MakeMinidumpId(char* id)
{
    uint8_t bytes[16] = {};
    if (!minidump::sys::Random(bytes, sizeof bytes)) {
        // No entropy yet this early after boot: time, process and thread still make it unique.
        struct timespec now = {};
        syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
        uint64_t a = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
        uint64_t b = (static_cast<uint64_t>(minidump::sys::ProcessId()) << 32)
                     ^ static_cast<uint64_t>(minidump::sys::ThreadId());
        minidump::sys::Copy(bytes, &a, 8);
        minidump::sys::Copy(bytes + 8, &b, 8);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char digits[] = "0123456789abcdef";
    size_t out = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id[out++] = '-';
        id[out++] = digits[bytes[i] >> 4];
        id[out++] = digits[bytes[i] & 0xF];
    }
    id[out] = '\0';
}

}  // namespace

ExceptionHandler::ExceptionHandler(const std::string& dumpFolder, FilterCallback filter,
                                   MinidumpCallback callback, void* context, bool install)
    : mDumpFolder(dumpFolder), mFilter(filter), mCallback(callback), mContext(context)
{
    if (install)
        mInstalled = Install();
}

ExceptionHandler::~ExceptionHandler()
{
    if (mInstalled)
        Uninstall();
}

bool ExceptionHandler::Install()
{
    int expected = kIdle;
    if (!gState.compare_exchange_strong(expected, kChanging))
        return false;
    bool installed = false;
    if (!gHandler && PrepareMemory()) {
        mDumpFolderFd = open(mDumpFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (mDumpFolderFd >= 0) {
            minidump::GatherSystemFacts(gWorkspace->system);
            UseAlternateStack();
            struct sigaction action = {};
            action.sa_sigaction = OnSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            for (int s : kCrashSignals)
                sigaddset(&action.sa_mask, s);
            gHandler = this;
            for (int i = 0; i < kSignalCount; ++i)
                sigaction(kCrashSignals[i], &action, &gPreviousActions[i]);
            installed = true;
        }
    }
    gState.store(kIdle);
    return installed;
}

void ExceptionHandler::Uninstall()
{
    int expected = kIdle;
    while (!gState.compare_exchange_weak(expected, kChanging)) {
        // A crash is being reported: the process ends with it.
        if (expected == kCrashing)
            minidump::sys::SleepForever();
        expected = kIdle;
    }
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kCrashSignals[i], &gPreviousActions[i], nullptr);
    gHandler = nullptr;
    close(mDumpFolderFd);
    mDumpFolderFd = -1;
    mInstalled = false;
    gState.store(kIdle);
}

void ExceptionHandler::HandleCrash(int signal, const siginfo_t* info, const void* userContext)
{
    if (mFilter && !mFilter(mContext))
        return;
    const minidump::Crash crash = {signal, info, minidump::sys::ProcessId(), minidump::sys::ThreadId()};
    minidump::ThreadRecord& crashing = gWorkspace->threads[0];
    crashing.id = crash.threadId;
    crashing.attached = false;
    minidump::ContextFromSignal(crashing.context, *static_cast<const ucontext_t*>(userContext));
    gWorkspace->threadCount = 1;
    gWorkspace->processThreadCount = 0;

    char fileName[sizeof mMinidumpId + 4];
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        MakeMinidumpId(mMinidumpId);
        size_t length = minidump::sys::Length(mMinidumpId);
        minidump::sys::Copy(fileName, mMinidumpId, length);
        minidump::sys::Copy(fileName + length, ".dmp", 5);
        // What goes with the dump (its waiting mark) is there before it: a kill at any point never
        // leaves a dump without it.
        if (mDumpStarted)
            mDumpStarted(mDumpFolder.c_str(), mMinidumpId, mContext);
        fd = minidump::CreateDumpFile(mDumpFolderFd, fileName);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    bool succeeded = false;
    if (fd >= 0) {
        gDumpFolderFd = mDumpFolderFd;
        minidump::sys::Copy(gDumpInProgress, fileName, minidump::sys::Length(fileName) + 1);
        // Without a clone (a sandbox may forbid it) the dump holds the crashing thread alone; but a dump
        // the clone could not write (a full disk) is not made smaller: that would be taken for the whole.
        const minidump::CloneDump cloneDump = minidump::WriteDumpFromClone(fd, crash, *gWorkspace);
        succeeded = cloneDump == minidump::CloneDump::kWritten;
        if (cloneDump == minidump::CloneDump::kNotMade) {
            gWorkspace->threadCount = 1;
            // The dump's comment says how many threads were left out.
            gWorkspace->processThreadCount = minidump::CountThreads(crash.processId, gWorkspace->readBuffer,
                                                                    sizeof gWorkspace->readBuffer);
            succeeded = minidump::WriteMinidump(fd, crash, *gWorkspace);
        }
        minidump::sys::Close(fd);
        // Part of a dump (the disk is full) is no dump: nothing may take it for one.
        if (!succeeded)
            minidump::sys::UnlinkAt(mDumpFolderFd, fileName);
        gDumpInProgress[0] = '\0';
    }
    if (!mCallback)
        return;
    // A crash inside the callback (crash signals are blocked while the handler runs, and a fault
    // under a blocked signal would end the process unseen) comes back to the handler, which ends the
    // process with the first crash.
    sigset_t crashSignals;
    sigemptyset(&crashSignals);
    for (int s : kCrashSignals)
        sigaddset(&crashSignals, s);
    gReportingHandler = succeeded ? this : nullptr;
    sigprocmask(SIG_UNBLOCK, &crashSignals, nullptr);
    mCallback(mDumpFolder.c_str(), mMinidumpId, mContext, succeeded);
    sigprocmask(SIG_BLOCK, &crashSignals, nullptr);
    gReportingHandler = nullptr;
}

void ExceptionHandler::TellCallbackCrashed() const
{
    if (mCallbackCrashed)
        mCallbackCrashed(mDumpFolder.c_str(), mMinidumpId, mContext);
}

}  // namespace google_breakpad

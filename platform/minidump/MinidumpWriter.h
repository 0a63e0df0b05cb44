#pragma once

// Writes the minidump of a crashed process from inside its signal handler, or from the process
// cloned to stop its threads. Everything it needs beyond the signal's own data lies in a
// CrashWorkspace prepared while the process was healthy.

#include "platform/minidump/MinidumpFormat.h"
#include "platform/minidump/ProcessMaps.h"
#include "platform/minidump/ProcessThreads.h"

#include <signal.h>
#include <sys/types.h>

namespace minidump {

// What the dump tells of the machine, gathered before any crash.
struct SystemFacts {
    SystemInfo info;
    char description[512];  // kernel name, release, version and machine
};

void GatherSystemFacts(SystemFacts& facts);

struct CrashWorkspace {
    static constexpr size_t kMaxThreads = 1024;
    static constexpr size_t kMaxModules = 2048;
    static constexpr size_t kMaxMappings = 16384;
    // The stack of the process that writes the dump; first, so that a guard page below the
    // workspace stops an overrun.
    alignas(16) uint8_t dumperStack[256 * 1024];
    SystemFacts system;
    // The crashing thread first, then the threads stopped for the dump.
    ThreadRecord threads[kMaxThreads];
    size_t threadCount;
    // The process's threads when they were stopped; 0 when they were not listed. When there are
    // more than threadCount, the dump's comment says how many were left out.
    size_t processThreadCount;
    MappedModule modules[kMaxModules];
    MemoryMapping mappings[kMaxMappings];
    char names[256 * 1024];
    char readBuffer[16 * 1024];
    uint8_t writeBuffer[64 * 1024];
};

struct Crash {
    int signal;
    const siginfo_t* info;
    pid_t processId;
    pid_t threadId;  // the crashing thread, whose record is CrashWorkspace::threads[0]
};

// At most this much of each thread's stack goes into the dump, from the stack pointer up.
constexpr uint64_t kMaxStackBytes = 64 * 1024;

// Creates fileName in folderFd for writing: exclusively, mode 0600, never through a link.
// -1 with errno on failure.
int CreateDumpFile(int folderFd, const char* fileName);

// Writes the dump into fd from its start: system information, the exception, the threads of the
// workspace with their contexts and stacks (also as the memory list), the process id, the code
// modules with their build ids and, when threads were left out, a comment that counts them. False
// when the file could not be written whole (a full disk).
bool WriteMinidump(int fd, const Crash& crash, CrashWorkspace& space);

}  // namespace minidump

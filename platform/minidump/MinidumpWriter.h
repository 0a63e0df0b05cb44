#pragma once

// Writes the minidump of a crashed thread from inside its signal handler. Everything it needs
// beyond the signal's own data lies in a CrashWorkspace prepared while the process was healthy.

#include "platform/minidump/MinidumpFormat.h"
#include "platform/minidump/ProcessMaps.h"

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

namespace minidump {

// What the dump tells of the machine, gathered before any crash.
struct SystemFacts {
    SystemInfo info;
    char description[512];  // kernel name, release, version and machine
};

void GatherSystemFacts(SystemFacts& facts);

struct CrashWorkspace {
    static constexpr size_t kMaxModules = 2048;
    SystemFacts system;
    ContextAmd64 context;
    MappedModule modules[kMaxModules];
    char names[256 * 1024];
    char readBuffer[16 * 1024];
    uint8_t writeBuffer[64 * 1024];
};

struct Crash {
    int signal;
    const siginfo_t* info;
    const ucontext_t* context;
    pid_t threadId;
};

// At most this much of the crashing thread's stack goes into the dump, from the stack pointer up.
constexpr uint64_t kMaxStackBytes = 256 * 1024;

// Creates fileName in folderFd for writing: exclusively, mode 0600, never through a link.
// -1 with errno on failure.
int CreateDumpFile(int folderFd, const char* fileName);

// Writes the dump into fd and closes it: system information, the exception, the crashing thread
// with its context and stack (also as the memory list), the process id and the code modules. False when it
// could not be written whole.
bool WriteMinidump(int fd, const Crash& crash, CrashWorkspace& space);

}  // namespace minidump

#pragma once

// Writes the dump of every thread of the crashed process from a process cloned for it. The clone
// shares the crashed process's memory; it stops the other threads with ptrace, reads their
// registers, writes the dump while they stand still and lets them go. The crashing thread waits
// for it in its signal handler.

#include "platform/minidump/MinidumpWriter.h"

namespace minidump {

enum class CloneDump {
    kWritten,
    // No clone could be started (a sandbox may forbid it), or it ended before it wrote (a fault): the
    // caller writes what it can alone, the crashing thread.
    kNotMade,
    // The clone could not write the whole dump (a full disk): a dump cut to one thread would be taken
    // for the whole, so the caller writes none.
    kNotWritten,
};

// space.threads[0] holds the crashing thread.
CloneDump WriteDumpFromClone(int fd, const Crash& crash, CrashWorkspace& space);

}  // namespace minidump

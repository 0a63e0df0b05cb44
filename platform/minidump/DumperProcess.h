#pragma once

// Writes the dump of every thread of the crashed process from a process cloned for it. The clone
// shares the crashed process's memory; it stops the other threads with ptrace, reads their
// registers, writes the dump while they stand still and lets them go. The crashing thread waits
// for it in its signal handler.

#include "platform/minidump/MinidumpWriter.h"

namespace minidump {

// space.threads[0] holds the crashing thread. False when no clone could be started or it did not
// write the whole dump; the caller then writes what it can alone.
bool WriteDumpFromClone(int fd, const Crash& crash, CrashWorkspace& space);

}  // namespace minidump

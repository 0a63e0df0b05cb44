#pragma once

// Stopping the threads of a crashed process with ptrace from another process, so that their
// registers and stacks can be read while they stand still. Async-signal-safe: no allocation, no
// lock.

#include "platform/minidump/MinidumpFormat.h"

#include <stddef.h>
#include <sys/types.h>

namespace minidump {

struct ThreadRecord {
    pid_t id;
    bool attached;  // stopped with ptrace, to be let go by ResumeThreads
    ContextAmd64 context;
};

// Lists the threads of process pid and stops each one but skip with ptrace, waiting a bounded
// time for the stops; appends a record with the registers of each thread it stopped to the count
// records there are, up to capacity. buffer is read space for the thread folder. Returns the new
// count; outListed is the number of threads listed, skip included. A thread that cannot be traced
// or does not stop in time is left out, as are those beyond capacity.
size_t StopThreads(pid_t pid, pid_t skip, ThreadRecord* records, size_t count, size_t capacity, char* buffer,
                   size_t bufferSize, size_t& outListed);

// The number of threads of process pid (0 when its thread folder cannot be read); buffer is read space
// for the folder.
size_t CountThreads(pid_t pid, char* buffer, size_t bufferSize);

// Lets every thread that StopThreads stopped go on.
void ResumeThreads(const ThreadRecord* records, size_t count);

}  // namespace minidump

#pragma once

// A small reader of minidump files for tests, written from the public file format on its own,
// so that it checks what a writer produces rather than repeating it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace travok::testing {

struct MinidumpThread {
    uint32_t id = 0;
    uint32_t contextFlags = 0;
    uint64_t instructionPointer = 0;
    uint64_t stackPointer = 0;
    uint64_t stackStart = 0;
    std::vector<uint8_t> stack;
};

struct MinidumpModule {
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name;  // UTF-8
    // The ELF build id of the module's CodeView record as lower-case hex; empty when it has none.
    std::string buildId;
};

struct Minidump {
    uint32_t streamCount = 0;
    // System information.
    uint16_t processorArchitecture = 0;
    uint8_t processorCount = 0;
    uint32_t platformId = 0;
    std::string systemDescription;
    // The exception.
    uint32_t exceptionThreadId = 0;
    uint32_t exceptionCode = 0;  // the signal
    uint32_t exceptionFlags = 0;
    uint64_t exceptionAddress = 0;
    MinidumpThread exceptionContext;  // registers only
    std::vector<MinidumpThread> threads;
    std::vector<MinidumpModule> modules;
    // Optional streams: the memory list's ranges (start, size) and the process id (0 when absent).
    std::vector<std::pair<uint64_t, uint32_t>> memoryRanges;
    uint32_t processId = 0;
    // The text of the comment stream (CommentStreamA); empty when absent.
    std::string comment;

    const MinidumpThread* Thread(uint32_t id) const;
    const MinidumpModule* ModuleAt(uint64_t address) const;
};

// Reads and checks a dump with the system information, exception, thread list and module list
// streams and x86-64 thread contexts; throws std::runtime_error saying what is wrong.
Minidump ReadMinidump(const std::string& path);

}  // namespace travok::testing

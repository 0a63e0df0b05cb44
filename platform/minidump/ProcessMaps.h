#pragma once

// Reading /proc/self/maps inside a signal handler: into storage given by the caller, no allocation.

#include <stddef.h>
#include <stdint.h>

namespace minidump {

struct MapsLine {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    bool readable = false;
    bool executable = false;
    const char* path = nullptr;  // points into the line; empty for anonymous memory
    size_t pathLength = 0;
};

// Parses one line without its line end: "start-end perms offset dev inode [path]".
bool ParseMapsLine(const char* line, size_t length, MapsLine& out);

// The most bytes of an ELF build id a dump carries (SHA-1 ids have 20).
constexpr size_t kMaxBuildIdBytes = 64;

// A file mapped into the process: its mappings from the one at file offset 0 on, merged.
struct MappedModule {
    uint64_t start;
    uint64_t end;
    uint32_t nameOffset;  // into MapsScan::names
    uint32_t nameLength;
    bool executable;
    // Filled by the dump writer from the loaded ELF headers; 0 when the module has none.
    uint32_t buildIdLength;
    uint8_t buildId[kMaxBuildIdBytes];
};

// One line of the maps, as far as stacks are concerned.
struct MemoryMapping {
    uint64_t start;
    uint64_t end;
    bool readable;
};

struct MapsScan {
    // Storage, set by the owner.
    MappedModule* modules = nullptr;
    size_t moduleCapacity = 0;
    char* names = nullptr;
    size_t nameCapacity = 0;
    MemoryMapping* mappings = nullptr;
    size_t mappingCapacity = 0;

    // Results.
    size_t moduleCount = 0;
    size_t namesUsed = 0;
    size_t mappingCount = 0;  // in address order, as the maps list them

    void Reset();
    void Add(const MapsLine& line);
    // Keeps the modules that have code (an executable mapping), in their order.
    void KeepCodeModules();
    const char* Name(const MappedModule& module) const { return names + module.nameOffset; }

    // The part of a thread's stack a dump keeps: from just below the stack pointer (its red zone)
    // up to the end of its mapping, at most maxBytes. A stack pointer in an inaccessible guard page
    // (a stack overflow) or just below the main stack's mapping reaches into the stack above it.
    // start == end when no mapping is near.
    void StackRange(uint64_t stackPointer, uint64_t maxBytes, uint64_t& start, uint64_t& end) const;
};

// Scans /proc/self/maps with buffer as read space, keeping the code modules.
bool ScanProcessMaps(MapsScan& scan, char* buffer, size_t size);

}  // namespace minidump

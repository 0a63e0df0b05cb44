#pragma once

// Reading /proc/self/maps inside a signal handler: into storage given by the caller, no allocation.

#include <stddef.h>
#include <stdint.h>

namespace minidump {

struct MapsLine {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    bool executable = false;
    const char* path = nullptr;  // points into the line; empty for anonymous memory
    size_t pathLength = 0;
};

// Parses one line without its line end: "start-end perms offset dev inode [path]".
bool ParseMapsLine(const char* line, size_t length, MapsLine& out);

// A file mapped into the process: its mappings from the one at file offset 0 on, merged.
struct MappedModule {
    uint64_t start;
    uint64_t end;
    uint32_t nameOffset;  // into MapsScan::names
    uint32_t nameLength;
    bool executable;
};

struct MapsScan {
    // Storage, set by the owner.
    MappedModule* modules = nullptr;
    size_t moduleCapacity = 0;
    char* names = nullptr;
    size_t nameCapacity = 0;
    // The address whose mapping is looked for (the crashing thread's stack pointer).
    uint64_t address = 0;

    // Results.
    size_t moduleCount = 0;
    size_t namesUsed = 0;
    uint64_t regionStart = 0;  // the mapping that holds address; both 0 when none does
    uint64_t regionEnd = 0;

    void Reset();
    void Add(const MapsLine& line);
    // Keeps the modules that have code (an executable mapping), in their order.
    void KeepCodeModules();
    const char* Name(const MappedModule& module) const { return names + module.nameOffset; }
};

// Scans /proc/self/maps with buffer as read space, keeping the code modules.
bool ScanProcessMaps(MapsScan& scan, char* buffer, size_t size);

}  // namespace minidump

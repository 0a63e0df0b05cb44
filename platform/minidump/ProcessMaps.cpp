/*
 * Parses /proc/self/maps without allocating, reading through a caller's buffer and storing results
 * in the caller-owned arrays of MapsScan. ScanProcessMaps reads in chunks, splits them at
 * newlines, parses each line with ParseMapsLine and passes it to MapsScan::Add, which records
 * every mapping for stack lookup and merges later mappings of the same file into its module.
 * KeepCodeModules then drops modules without an executable mapping. StackRange later looks up the
 * recorded mappings to find the stack bytes around a stack pointer.
 */
#include "platform/minidump/ProcessMaps.h"

#include "platform/minidump/SafeCalls.h"

#include <fcntl.h>

namespace minidump {

namespace {

// The System V x86-64 ABI lets a function use 128 bytes below its stack pointer.
constexpr uint64_t kRedZone = 128;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads hex digits at p up to end; false when there are none.
bool ParseHex(const char*& p, const char* end, uint64_t& value)
{
    value = 0;
    const char* first = p;
    for (int d; p < end && (d = HexDigit(*p)) >= 0; ++p)
        value = (value << 4) | static_cast<uint64_t>(d);
    return p != first;
}

bool Expect(const char*& p, const char* end, char c)
{
    if (p >= end || *p != c)
        return false;
    ++p;
    return true;
}

void SkipField(const char*& p, const char* end)
{
    while (p < end && *p != ' ')
        ++p;
}

void SkipSpaces(const char*& p, const char* end)
{
    while (p < end && *p == ' ')
        ++p;
}

}  // namespace

bool ParseMapsLine(const char* line, size_t length, MapsLine& out)
{
    const char* p = line;
    const char* end = line + length;
    out = MapsLine();
    if (!ParseHex(p, end, out.start) || !Expect(p, end, '-') || !ParseHex(p, end, out.end)
        || !Expect(p, end, ' '))
        return false;
    // The permission field is four characters plus the space after it; only 'r' at position 0 and
    // 'x' at position 2 are looked at.
    if (end - p < 5)
        return false;
    out.readable = p[0] == 'r';
    out.executable = p[2] == 'x';
    p += 4;
    if (!Expect(p, end, ' ') || !ParseHex(p, end, out.offset) || !Expect(p, end, ' '))
        return false;
    SkipField(p, end);  // device
    SkipSpaces(p, end);
    SkipField(p, end);  // inode
    SkipSpaces(p, end);
    // The path runs to the line end, keeping any spaces inside it.
    out.path = p;
    out.pathLength = static_cast<size_t>(end - p);
    // A line whose start is not below its end is rejected.
    return out.start < out.end;
}

void MapsScan::Reset()
{
    moduleCount = 0;
    namesUsed = 0;
    mappingCount = 0;
}

void MapsScan::Add(const MapsLine& line)
{
    // Every mapping is recorded in list order until the array is full.
    if (mappingCount < mappingCapacity)
        mappings[mappingCount++] = {line.start, line.end, line.readable};
    // Only paths starting with '/' become modules; anonymous mappings and bracketed names such as
    // [stack] do not.
    if (line.pathLength == 0 || line.path[0] != '/')
        return;
    // A later mapping of the last module's file extends it: a file mapped at 0x1000-0x2000, then
    // 0x2000-0x5000, becomes one module 0x1000-0x5000, executable if any part is.
    if (moduleCount > 0) {
        MappedModule& last = modules[moduleCount - 1];
        if (line.start >= last.start && sys::Equal(Name(last), last.nameLength, line.path, line.pathLength)) {
            if (line.end > last.end)
                last.end = line.end;
            last.executable = last.executable || line.executable;
            return;
        }
    }
    // A module begins only at file offset 0, so a file whose first mapping was not seen adds none;
    // a full module array or name store also drops it.
    if (line.offset != 0 || moduleCount == moduleCapacity || namesUsed + line.pathLength + 1 > nameCapacity)
        return;
    MappedModule& module = modules[moduleCount++];
    module.start = line.start;
    module.end = line.end;
    module.nameOffset = static_cast<uint32_t>(namesUsed);
    module.nameLength = static_cast<uint32_t>(line.pathLength);
    module.executable = line.executable;
    module.buildIdLength = 0;
    sys::Copy(names + namesUsed, line.path, line.pathLength);
    names[namesUsed + line.pathLength] = '\0';
    // Names are NUL-terminated, so each one uses its length plus 1.
    namesUsed += line.pathLength + 1;
}

void MapsScan::KeepCodeModules()
{
    // Compacts in place, keeping the modules in order.
    size_t kept = 0;
    for (size_t i = 0; i < moduleCount; ++i)
        if (modules[i].executable)
            modules[kept++] = modules[i];
    moduleCount = kept;
}

void MapsScan::StackRange(uint64_t stackPointer, uint64_t maxBytes, uint64_t& start, uint64_t& end) const
{
    start = end = 0;
    // Starts 128 bytes below the stack pointer, clamped at 0, so data a function keeps in its red
    // zone is dumped.
    const uint64_t low = stackPointer > kRedZone ? stackPointer - kRedZone : 0;
    size_t i = 0;
    // Finds the first mapping that ends above low; the mappings are in address order.
    while (i < mappingCount && mappings[i].end <= low)
        ++i;
    // A mapping starting above low is used only if it begins less than maxBytes above it, so a
    // stack pointer in an unmapped gap just below a stack still reaches the stack.
    if (i == mappingCount || (mappings[i].start > low && mappings[i].start - low >= maxBytes))
        return;
    start = mappings[i].start > low ? mappings[i].start : low;
    uint64_t top = mappings[i].end;
    // From an unreadable mapping such as a guard page, the range goes on into directly adjacent
    // mappings until it has taken in a readable one. With sp 0x7000 in 0x6000-0x9000, start is
    // 0x6F80 and end 0x9000.
    while (!mappings[i].readable && i + 1 < mappingCount && mappings[i + 1].start == top)
        top = mappings[++i].end;
    end = top - start > maxBytes ? start + maxBytes : top;
}

bool ScanProcessMaps(MapsScan& scan, char* buffer, size_t size)
{
    scan.Reset();
    int fd = sys::OpenAt(AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    size_t used = 0;
    bool skipping = false;  // inside a line longer than the buffer
    bool ok = true;
    for (;;) {
        // Reads into the space after any unfinished line kept from the last read.
        ssize_t n = sys::Read(fd, buffer + used, size - used);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        used += static_cast<size_t>(n);
        size_t lineStart = 0;
        for (size_t i = 0; i < used; ++i) {
            if (buffer[i] != '\n')
                continue;
            MapsLine line;
            if (!skipping && ParseMapsLine(buffer + lineStart, i - lineStart, line))
                scan.Add(line);
            skipping = false;
            lineStart = i + 1;
        }
        // A full buffer without a newline is one overlong line: it is dropped, and skipping throws
        // away the rest of it up to its newline.
        if (lineStart == 0 && used == size) {
            skipping = true;
            used = 0;
            continue;
        }
        // Moves the unfinished last line to the front for the next read.
        for (size_t i = lineStart; i < used; ++i)
            buffer[i - lineStart] = buffer[i];
        used -= lineStart;
    }
    sys::Close(fd);
    // Runs after all lines, since a module's executable flag can come from any of its merged
    // mappings.
    scan.KeepCodeModules();
    return ok;
}

}  // namespace minidump

/*
 * Lays out a minidump in one forward pass through DumpFile: a zeroed header and a full-size
 * directory go first as placeholders, then each stream, with every directory entry taken from the
 * file position where its stream begins. Thread contexts are written once, and both the exception
 * stream and the thread list point into them by thread index. The memory list describes again the
 * stack bytes the thread list already placed, recomputing their offsets with the same StackOf
 * calls, so both must see the same maps. GatherSystemFacts runs before any crash and fills the
 * SystemFacts that WriteSystemInfo copies. Once every stream is out, the directory and header are
 * patched over their placeholders.
 */
#include "platform/minidump/MinidumpWriter.h"

#include "platform/minidump/DumpFile.h"
#include "platform/minidump/LoadedBuildId.h"
#include "platform/minidump/SafeCalls.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

namespace minidump {

namespace {

// The dump's streams, in the order of its directory.
enum StreamIndex {
    kSystemEntry,
    kExceptionEntry,
    kThreadEntry,
    kMemoryEntry,
    kMiscEntry,
    kModuleEntry,
    kCommentEntry,  // only when threads were left out: the last, so that leaving it out is a shorter count
    // The directory is always written at this full size; when no comment is written, WriteMinidump
    // reports kCommentEntry (6) as the stream count, so the zeroed last slot is never read.
    kStreamCount
};

// The faulting address for faults the kernel reports; the instruction pointer otherwise
// (abort, a signal sent by a process).
uint64_t ExceptionAddress(const Crash& crash, const ContextAmd64& context)
{
    // A positive si_code marks a signal the kernel raised for a fault, where si_addr is
    // meaningful; si_code 0 or below (kill, tgkill, sigqueue) or a missing siginfo falls back to
    // rip.
    if (crash.info && crash.info->si_code > 0)
        return reinterpret_cast<uint64_t>(crash.info->si_addr);
    return context.rip;
}

// Reads one decimal part of a kernel release string and steps over a single following dot, leaving
// p at the next part: for "5.15.0-91" three calls give 5, 15 and 0, the last one stopping at '-'.
// A part without digits gives 0 and leaves p in place unless it is at a dot.
uint32_t ParseVersionPart(const char*& p)
{
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (*p == '.')
        ++p;
    return value;
}

// The part of a thread's stack that goes into the dump.
MemoryDescriptor StackOf(const ThreadRecord& thread, const MapsScan& maps)
{
    uint64_t start = 0;
    uint64_t end = 0;
    maps.StackRange(thread.context.rsp, kMaxStackBytes, start, end);
    // When StackRange finds no mapping near, start == end and the size is 0. The rva is left 0
    // here; each caller sets it to where the bytes land.
    return {start, {static_cast<uint32_t>(end - start), 0}};
}

Directory WriteSystemInfo(DumpFile& out, const SystemFacts& facts)
{
    SystemInfo system = facts.info;
    Directory entry = {kSystemInfoStream, {sizeof system, out.Position()}};
    // The description string is written right after the struct, so its rva is the position just
    // past it; the entry's size covers only the struct.
    system.csdVersionRva = out.Position() + sizeof system;
    out.Append(&system, sizeof system);
    out.AppendString(facts.description, sys::Length(facts.description));
    return entry;
}

// The contexts of all threads, one after the other; returns where the first one is.
uint32_t WriteContexts(DumpFile& out, const CrashWorkspace& space)
{
    // Aligning before taking the position makes first the aligned start that ContextLocation
    // counts from.
    out.Align(16);
    uint32_t first = out.Position();
    for (size_t i = 0; i < space.threadCount; ++i)
        out.Append(&space.threads[i].context, sizeof(ContextAmd64));
    return first;
}

LocationDescriptor ContextLocation(uint32_t contexts, size_t index)
{
    // Contexts lie back to back in thread order: with contexts at 4096, thread 2's context starts
    // at 4096 + 2 * sizeof(ContextAmd64).
    return {sizeof(ContextAmd64), contexts + static_cast<uint32_t>(index * sizeof(ContextAmd64))};
}

Directory WriteException(DumpFile& out, const Crash& crash, const CrashWorkspace& space, uint32_t contexts)
{
    ExceptionStream exception = {};
    exception.threadId = static_cast<uint32_t>(crash.threadId);
    exception.exceptionRecord.exceptionCode = static_cast<uint32_t>(crash.signal);
    exception.exceptionRecord.exceptionFlags = crash.info ? static_cast<uint32_t>(crash.info->si_code) : 0;
    // threads[0] is the crashing thread, so its context serves both as the exception's context and
    // as the source of the fallback address.
    exception.exceptionRecord.exceptionAddress = ExceptionAddress(crash, space.threads[0].context);
    exception.threadContext = ContextLocation(contexts, 0);
    // Aligning before Position makes the directory entry point at the aligned start of the stream.
    out.Align(8);
    Directory entry = {kExceptionStream, {sizeof exception, out.Position()}};
    out.Append(&exception, sizeof exception);
    return entry;
}

// The thread list, each thread's stack bytes after it.
Directory WriteThreadList(DumpFile& out, const CrashWorkspace& space, const MapsScan& maps, uint32_t contexts)
{
    out.Align(8);
    const uint32_t count = static_cast<uint32_t>(space.threadCount);
    const uint32_t listSize = sizeof count + count * static_cast<uint32_t>(sizeof(Thread));
    // The entry's size covers only the count and the Thread array, not the stack bytes that follow
    // them.
    Directory entry = {kThreadListStream, {listSize, out.Position()}};
    out.Append(&count, sizeof count);
    // Stack bytes go right after the whole Thread array, so the first stack's rva is known before
    // any Thread is written; each later one follows the previous stack's size.
    uint32_t stackRva = out.Position() + count * static_cast<uint32_t>(sizeof(Thread));
    for (size_t i = 0; i < space.threadCount; ++i) {
        Thread thread = {};
        thread.threadId = static_cast<uint32_t>(space.threads[i].id);
        thread.stack = StackOf(space.threads[i], maps);
        thread.stack.memory.rva = stackRva;
        thread.threadContext = ContextLocation(contexts, i);
        out.Append(&thread, sizeof thread);
        stackRva += thread.stack.memory.dataSize;
    }
    // The bytes are appended in the same order and with the same ranges as in the loop above, so
    // each Thread's rva matches where its stack lands.
    for (size_t i = 0; i < space.threadCount; ++i) {
        const MemoryDescriptor stack = StackOf(space.threads[i], maps);
        out.AppendMemory(stack.startOfMemoryRange, stack.memory.dataSize);
    }
    return entry;
}

// Debuggers look memory up in the memory list: it names the stacks' bytes again.
Directory WriteMemoryList(DumpFile& out, const CrashWorkspace& space, const MapsScan& maps,
                          uint32_t threadList)
{
    out.Align(8);
    uint32_t count = 0;
    for (size_t i = 0; i < space.threadCount; ++i)
        count += StackOf(space.threads[i], maps).memory.dataSize > 0 ? 1 : 0;
    const uint32_t listSize = sizeof count + count * static_cast<uint32_t>(sizeof(MemoryDescriptor));
    Directory entry = {kMemoryListStream, {listSize, out.Position()}};
    out.Append(&count, sizeof count);
    // Recomputes where WriteThreadList put the stacks: just past its count and Thread array. Every
    // stack advances stackRva, even an empty one, but only non-empty ones are listed: sizes 4096,
    // 0 and 8192 give two descriptors, at base and at base + 4096.
    uint32_t stackRva =
        threadList + sizeof(uint32_t) + static_cast<uint32_t>(space.threadCount * sizeof(Thread));
    for (size_t i = 0; i < space.threadCount; ++i) {
        MemoryDescriptor stack = StackOf(space.threads[i], maps);
        stack.memory.rva = stackRva;
        stackRva += stack.memory.dataSize;
        if (stack.memory.dataSize > 0)
            out.Append(&stack, sizeof stack);
    }
    return entry;
}

Directory WriteMiscInfo(DumpFile& out, const Crash& crash)
{
    MiscInfo misc = {};
    misc.sizeOfInfo = sizeof misc;
    // Only the process id is marked valid; every other field stays zero.
    misc.flags1 = kMiscInfoProcessId;
    misc.processId = static_cast<uint32_t>(crash.processId);
    Directory entry = {kMiscInfoStream, {sizeof misc, out.Position()}};
    out.Append(&misc, sizeof misc);
    return entry;
}

// The thread list cannot say that threads are missing: a comment counts them.
Directory WriteLeftOutThreads(DumpFile& out, const CrashWorkspace& space)
{
    char text[256];
    size_t length = 0;
    auto append = [&](const char* part) {
        const size_t size = sys::Length(part);
        sys::Copy(text + length, part, size);
        length += size;
    };
    auto number = [&](uint64_t value) { length += sys::FormatDecimal(text + length, value); };
    number(space.threadCount);
    append(" of the process's ");
    number(space.processThreadCount);
    append(" threads are in this dump; ");
    // Called only when processThreadCount exceeds threadCount, so the difference is positive: with
    // 1024 of 1500 threads dumped, the text says 476 were left out.
    number(space.processThreadCount - space.threadCount);
    append(" were left out (a dump holds at most ");
    number(CrashWorkspace::kMaxThreads);
    append(" threads, and a thread that cannot be stopped is left out)");
    // The terminating NUL is counted in the size written to the entry.
    text[length++] = '\0';
    Directory entry = {kCommentStreamA, {static_cast<uint32_t>(length), out.Position()}};
    out.Append(text, length);
    return entry;
}

uint32_t Aligned4(size_t size)
{
    // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8, 0 stays 0.
    return static_cast<uint32_t>((size + 3) & ~size_t(3));
}

uint32_t CodeViewSize(const MappedModule& module)
{
    // The record is a 4-byte signature followed by the build id bytes; a module without a build id
    // gets no record and keeps a zero cvRecord.
    return module.buildIdLength > 0 ? static_cast<uint32_t>(sizeof(uint32_t) + module.buildIdLength) : 0;
}

// The module list, then each module's name and its CodeView record: the build id under the
// signature debuggers read for ELF modules, so that they match the module to its file by id.
Directory WriteModuleList(DumpFile& out, const MapsScan& maps)
{
    out.Align(8);
    const uint32_t count = static_cast<uint32_t>(maps.moduleCount);
    const uint32_t listSize = sizeof count + count * static_cast<uint32_t>(sizeof(Module));
    Directory entry = {kModuleListStream, {listSize, out.Position()}};
    // rva starts past the list itself. The first loop predicts where each name and record will
    // land using the same rounding to 4 that the second loop applies with Align(4), so both loops
    // must go over the modules in the same order with the same sizes.
    uint32_t rva = out.Position() + listSize;
    out.Append(&count, sizeof count);
    for (size_t i = 0; i < maps.moduleCount; ++i) {
        const MappedModule& mapped = maps.modules[i];
        Module module = {};
        module.baseOfImage = mapped.start;
        module.sizeOfImage = static_cast<uint32_t>(mapped.end - mapped.start);
        module.moduleNameRva = rva;
        rva += Aligned4(DumpFile::StringSize(maps.Name(mapped), mapped.nameLength));
        if (uint32_t size = CodeViewSize(mapped)) {
            module.cvRecord = {size, rva};
            rva += Aligned4(size);
        }
        out.Append(&module, sizeof module);
    }
    for (size_t i = 0; i < maps.moduleCount; ++i) {
        const MappedModule& mapped = maps.modules[i];
        out.AppendString(maps.Name(mapped), mapped.nameLength);
        out.Align(4);
        if (mapped.buildIdLength > 0) {
            const uint32_t signature = kCvSignatureElfBuildId;
            out.Append(&signature, sizeof signature);
            out.Append(mapped.buildId, mapped.buildIdLength);
            out.Align(4);
        }
    }
    return entry;
}

}  // namespace

void GatherSystemFacts(SystemFacts& facts)
{
    SystemInfo& info = facts.info;
    sys::Zero(&info, sizeof info);
    info.processorArchitecture = kProcessorArchitectureAmd64;
    info.platformId = kPlatformIdLinux;
    long processors = sysconf(_SC_NPROCESSORS_CONF);
    // The field holds one byte, so the count is clamped to 1..255; a failed sysconf (-1) becomes
    // 1.
    info.numberOfProcessors = static_cast<uint8_t>(processors < 1 ? 1 : processors > 255 ? 255 : processors);

    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        // Leaf 0 returns the vendor string in ebx, edx, ecx, in that order.
        info.vendorId[0] = ebx;
        info.vendorId[1] = edx;
        info.vendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        info.versionInformation = eax;
        info.featureInformation = edx;
        // The extended family is added only when the base family is 15, and the extended model
        // becomes the high nibble for family 6 and families from 15 on. For eax 0x000906EA: family
        // 6, model 0x9E, stepping 0xA, so processorRevision is 0x9E0A.
        unsigned family = (eax >> 8) & 0xF;
        unsigned model = (eax >> 4) & 0xF;
        if (family == 0xF)
            family += (eax >> 20) & 0xFF;
        if (family == 0x6 || family >= 0xF)
            model |= ((eax >> 16) & 0xF) << 4;
        info.processorLevel = static_cast<uint16_t>(family);
        info.processorRevision = static_cast<uint16_t>((model << 8) | (eax & 0xF));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))
        info.amdExtendedCpuFeatures = ecx;

    struct utsname names = {};
    // When uname fails, the description stays empty and the version fields keep their zeros.
    facts.description[0] = '\0';
    if (uname(&names) == 0) {
        const char* p = names.release;
        info.majorVersion = ParseVersionPart(p);
        info.minorVersion = ParseVersionPart(p);
        info.buildNumber = ParseVersionPart(p);
        snprintf(facts.description, sizeof facts.description, "%s %s %s %s", names.sysname, names.release,
                 names.version, names.machine);
    }
}

int CreateDumpFile(int folderFd, const char* fileName)
{
    return sys::OpenAt(folderFd, fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool WriteMinidump(int fd, const Crash& crash, CrashWorkspace& space)
{
    // An earlier attempt may have left part of a dump.
    syscall(SYS_ftruncate, fd, 0);
    // Truncating leaves the file offset where it was, so the seek is needed for writing to start
    // at byte 0.
    syscall(SYS_lseek, fd, 0, SEEK_SET);
    DumpFile out(fd, space.writeBuffer, sizeof space.writeBuffer);

    // All the scan's storage lies in the workspace, so scanning allocates nothing.
    MapsScan maps;
    maps.modules = space.modules;
    maps.moduleCapacity = CrashWorkspace::kMaxModules;
    maps.names = space.names;
    maps.nameCapacity = sizeof space.names;
    maps.mappings = space.mappings;
    maps.mappingCapacity = CrashWorkspace::kMaxMappings;
    // Without the maps the dump lacks its modules, but is a dump still.
    ScanProcessMaps(maps, space.readBuffer, sizeof space.readBuffer);
    // Build ids are read only for the modules ScanProcessMaps kept, each from the loaded headers
    // at its start.
    for (size_t i = 0; i < maps.moduleCount; ++i) {
        MappedModule& module = maps.modules[i];
        module.buildIdLength =
            static_cast<uint32_t>(ReadLoadedBuildId(module.start, module.buildId, sizeof module.buildId));
    }

    Header header = {};
    Directory directory[kStreamCount] = {};
    // Placeholders: the streams start after them, and their real contents are patched in at the
    // end.
    out.Append(&header, sizeof header);
    const uint32_t directoryRva = out.Position();
    out.Append(directory, sizeof directory);

    directory[kSystemEntry] = WriteSystemInfo(out, space.system);
    // Contexts go first, because the exception stream and the thread list store their offsets.
    const uint32_t contexts = WriteContexts(out, space);
    directory[kExceptionEntry] = WriteException(out, crash, space, contexts);
    directory[kThreadEntry] = WriteThreadList(out, space, maps, contexts);
    directory[kMemoryEntry] = WriteMemoryList(out, space, maps, directory[kThreadEntry].location.rva);
    directory[kMiscEntry] = WriteMiscInfo(out, crash);
    directory[kModuleEntry] = WriteModuleList(out, maps);
    // Without left-out threads, the count stops before the comment slot.
    uint32_t streamCount = kCommentEntry;
    if (space.processThreadCount > space.threadCount) {
        directory[kCommentEntry] = WriteLeftOutThreads(out, space);
        streamCount = kStreamCount;
    }

    header.signature = kSignature;
    header.version = kVersion;
    header.numberOfStreams = streamCount;
    header.streamDirectoryRva = directoryRva;
    header.timeDateStamp = static_cast<uint32_t>(sys::RealTimeSeconds());
    out.Flush();
    // The signature comes last: a dump cut short (its writer killed) never reads as a whole one.
    out.Patch(directoryRva, directory, sizeof directory);
    out.Patch(0, &header, sizeof header);
    return out.Ok();
}

}  // namespace minidump

#include "platform/minidump/MinidumpWriter.h"

#include "platform/minidump/SafeCalls.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

#if !defined(__x86_64__)
#error "The minidump writer knows the x86-64 thread context only"
#endif

namespace minidump {

namespace {

// Appends to the dump file through a buffer, keeping the file position for the RVAs.
class DumpFile {
public:
    DumpFile(int fd, uint8_t* buffer, size_t capacity) : mFd(fd), mBuffer(buffer), mCapacity(capacity) {}

    uint32_t Position() const { return static_cast<uint32_t>(mPosition); }
    bool Ok() const { return mOk; }

    void Append(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            if (mUsed == mCapacity)
                Flush();
            size_t n = size < mCapacity - mUsed ? size : mCapacity - mUsed;
            sys::Copy(mBuffer + mUsed, p, n);
            mUsed += n;
            mPosition += n;
            p += n;
            size -= n;
        }
    }

    void AppendZeros(size_t size)
    {
        static const uint8_t zeros[64] = {};
        while (size > 0) {
            size_t n = size < sizeof zeros ? size : sizeof zeros;
            Append(zeros, n);
            size -= n;
        }
    }

    void Align(size_t alignment)
    {
        size_t rest = mPosition % alignment;
        if (rest)
            AppendZeros(alignment - rest);
    }

    // Copies process memory straight to the file; what cannot be read becomes zeros.
    void AppendMemory(uint64_t address, size_t size)
    {
        Flush();
        size_t written = mOk ? sys::Write(mFd, reinterpret_cast<const void*>(address), size) : 0;
        mPosition += written;
        AppendZeros(size - written);
    }

    void Flush()
    {
        if (mUsed > 0 && sys::Write(mFd, mBuffer, mUsed) != mUsed)
            mOk = false;
        mUsed = 0;
    }

    void Patch(uint32_t rva, const void* data, size_t size)
    {
        Flush();
        if (sys::Write(mFd, data, size, rva) != size)
            mOk = false;
    }

private:
    int mFd;
    uint8_t* mBuffer;
    size_t mCapacity;
    size_t mUsed = 0;
    uint64_t mPosition = 0;
    bool mOk = true;
};

// The next code point of UTF-8 text; malformed bytes become U+FFFD one at a time.
uint32_t NextCodePoint(const char* text, size_t length, size_t& i)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t extra;
    uint32_t code;
    uint32_t smallest;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, code = lead & 0x07, smallest = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k <= extra; ++k) {
        if (i + k >= length || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0xFFFD;
    return code;
}

size_t Utf16Units(const char* text, size_t length)
{
    size_t units = 0;
    for (size_t i = 0; i < length;)
        units += NextCodePoint(text, length, i) >= 0x10000 ? 2 : 1;
    return units;
}

// Bytes a length-prefixed UTF-16 string with its terminating zero takes, before alignment.
size_t StringSize(const char* text, size_t length)
{
    return sizeof(uint32_t) + 2 * Utf16Units(text, length) + 2;
}

void AppendString(DumpFile& out, const char* text, size_t length)
{
    uint32_t bytes = static_cast<uint32_t>(2 * Utf16Units(text, length));
    out.Append(&bytes, sizeof bytes);
    uint16_t units[128];
    size_t count = 0;
    for (size_t i = 0; i < length;) {
        if (count + 2 > sizeof units / sizeof units[0]) {
            out.Append(units, count * 2);
            count = 0;
        }
        uint32_t code = NextCodePoint(text, length, i);
        if (code >= 0x10000) {
            code -= 0x10000;
            units[count++] = static_cast<uint16_t>(0xD800 | (code >> 10));
            units[count++] = static_cast<uint16_t>(0xDC00 | (code & 0x3FF));
        } else {
            units[count++] = static_cast<uint16_t>(code);
        }
    }
    units[count++] = 0;
    out.Append(units, count * 2);
}

void FillContext(ContextAmd64& c, const ucontext_t& uc)
{
    sys::Zero(&c, sizeof c);
    const greg_t* g = uc.uc_mcontext.gregs;
    c.contextFlags = kContextControl | kContextInteger | kContextSegments;
    c.rax = g[REG_RAX];
    c.rcx = g[REG_RCX];
    c.rdx = g[REG_RDX];
    c.rbx = g[REG_RBX];
    c.rsp = g[REG_RSP];
    c.rbp = g[REG_RBP];
    c.rsi = g[REG_RSI];
    c.rdi = g[REG_RDI];
    c.r8 = g[REG_R8];
    c.r9 = g[REG_R9];
    c.r10 = g[REG_R10];
    c.r11 = g[REG_R11];
    c.r12 = g[REG_R12];
    c.r13 = g[REG_R13];
    c.r14 = g[REG_R14];
    c.r15 = g[REG_R15];
    c.rip = g[REG_RIP];
    c.eFlags = static_cast<uint32_t>(g[REG_EFL]);
    // cs, gs and fs packed into one register, 16 bits each.
    uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    c.segCs = static_cast<uint16_t>(segments);
    c.segGs = static_cast<uint16_t>(segments >> 16);
    c.segFs = static_cast<uint16_t>(segments >> 32);
    if (uc.uc_mcontext.fpregs) {
        static_assert(sizeof(*uc.uc_mcontext.fpregs) == sizeof c.fltSave);
        sys::Copy(c.fltSave, uc.uc_mcontext.fpregs, sizeof c.fltSave);
        c.mxCsr = uc.uc_mcontext.fpregs->mxcsr;
        c.contextFlags |= kContextFloatingPoint;
    }
}

// The faulting address for faults the kernel reports; the instruction pointer otherwise
// (abort, a signal sent by a process).
uint64_t ExceptionAddress(const Crash& crash, const ContextAmd64& context)
{
    if (crash.info && crash.info->si_code > 0)
        return reinterpret_cast<uint64_t>(crash.info->si_addr);
    return context.rip;
}

uint32_t ParseVersionPart(const char*& p)
{
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (*p == '.')
        ++p;
    return value;
}

}  // namespace

void GatherSystemFacts(SystemFacts& facts)
{
    SystemInfo& info = facts.info;
    sys::Zero(&info, sizeof info);
    info.processorArchitecture = kProcessorArchitectureAmd64;
    info.platformId = kPlatformIdLinux;
    long processors = sysconf(_SC_NPROCESSORS_CONF);
    info.numberOfProcessors = static_cast<uint8_t>(processors < 1 ? 1 : processors > 255 ? 255 : processors);

    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        info.vendorId[0] = ebx;
        info.vendorId[1] = edx;
        info.vendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        info.versionInformation = eax;
        info.featureInformation = edx;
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
    DumpFile out(fd, space.writeBuffer, sizeof space.writeBuffer);

    ContextAmd64& context = space.context;
    FillContext(context, *crash.context);

    MapsScan maps;
    maps.modules = space.modules;
    maps.moduleCapacity = CrashWorkspace::kMaxModules;
    maps.names = space.names;
    maps.nameCapacity = sizeof space.names;
    maps.address = context.rsp;
    bool mapsRead = ScanProcessMaps(maps, space.readBuffer, sizeof space.readBuffer);

    Header header = {};
    Directory directory[6] = {};
    out.Append(&header, sizeof header);
    uint32_t directoryRva = out.Position();
    out.Append(directory, sizeof directory);

    // System information, followed by its description string.
    SystemInfo system = space.system.info;
    size_t descriptionLength = sys::Length(space.system.description);
    directory[0] = {kSystemInfoStream, {sizeof system, out.Position()}};
    system.csdVersionRva = out.Position() + sizeof system;
    out.Append(&system, sizeof system);
    AppendString(out, space.system.description, descriptionLength);

    // The crashing thread's context, shared by the exception and the thread list.
    out.Align(16);
    LocationDescriptor contextLocation = {sizeof context, out.Position()};
    out.Append(&context, sizeof context);

    ExceptionStream exception = {};
    exception.threadId = static_cast<uint32_t>(crash.threadId);
    exception.exceptionRecord.exceptionCode = static_cast<uint32_t>(crash.signal);
    exception.exceptionRecord.exceptionFlags = crash.info ? static_cast<uint32_t>(crash.info->si_code) : 0;
    exception.exceptionRecord.exceptionAddress = ExceptionAddress(crash, context);
    exception.threadContext = contextLocation;
    out.Align(8);
    directory[1] = {kExceptionStream, {sizeof exception, out.Position()}};
    out.Append(&exception, sizeof exception);

    // The thread list: the crashing thread and its stack from the red zone below the stack
    // pointer up, as far as its mapping goes.
    uint64_t stackStart = 0;
    uint64_t stackEnd = 0;
    if (maps.regionEnd > 0) {
        stackStart = context.rsp >= maps.regionStart + 128 ? context.rsp - 128 : maps.regionStart;
        stackEnd =
            maps.regionEnd - stackStart > kMaxStackBytes ? stackStart + kMaxStackBytes : maps.regionEnd;
    }
    uint32_t threadCount = 1;
    Thread thread = {};
    thread.threadId = static_cast<uint32_t>(crash.threadId);
    thread.threadContext = contextLocation;
    out.Align(8);
    directory[2] = {kThreadListStream, {sizeof threadCount + sizeof thread, out.Position()}};
    thread.stack.startOfMemoryRange = stackStart;
    thread.stack.memory = {static_cast<uint32_t>(stackEnd - stackStart),
                           out.Position() + static_cast<uint32_t>(sizeof threadCount + sizeof thread)};
    out.Append(&threadCount, sizeof threadCount);
    out.Append(&thread, sizeof thread);
    out.AppendMemory(stackStart, stackEnd - stackStart);

    // Debuggers look memory up in the memory list: it names the same stack bytes.
    uint32_t rangeCount = 1;
    out.Align(8);
    directory[3] = {kMemoryListStream, {sizeof rangeCount + sizeof thread.stack, out.Position()}};
    out.Append(&rangeCount, sizeof rangeCount);
    out.Append(&thread.stack, sizeof thread.stack);

    MiscInfo misc = {};
    misc.sizeOfInfo = sizeof misc;
    misc.flags1 = kMiscInfoProcessId;
    misc.processId = static_cast<uint32_t>(sys::ProcessId());
    directory[4] = {kMiscInfoStream, {sizeof misc, out.Position()}};
    out.Append(&misc, sizeof misc);

    // The module list, then the module names.
    out.Align(8);
    uint32_t moduleCount = static_cast<uint32_t>(maps.moduleCount);
    uint32_t listSize = sizeof moduleCount + moduleCount * static_cast<uint32_t>(sizeof(Module));
    directory[5] = {kModuleListStream, {listSize, out.Position()}};
    uint32_t nameRva = out.Position() + listSize;
    out.Append(&moduleCount, sizeof moduleCount);
    for (size_t i = 0; i < maps.moduleCount; ++i) {
        const MappedModule& mapped = maps.modules[i];
        Module module = {};
        module.baseOfImage = mapped.start;
        module.sizeOfImage = static_cast<uint32_t>(mapped.end - mapped.start);
        module.moduleNameRva = nameRva;
        out.Append(&module, sizeof module);
        size_t size = StringSize(maps.Name(mapped), mapped.nameLength);
        nameRva += static_cast<uint32_t>((size + 3) & ~size_t(3));
    }
    for (size_t i = 0; i < maps.moduleCount; ++i) {
        const MappedModule& mapped = maps.modules[i];
        AppendString(out, maps.Name(mapped), mapped.nameLength);
        out.Align(4);
    }

    header.signature = kSignature;
    header.version = kVersion;
    header.numberOfStreams = sizeof directory / sizeof directory[0];
    header.streamDirectoryRva = directoryRva;
    header.timeDateStamp = static_cast<uint32_t>(sys::RealTimeSeconds());
    out.Flush();
    out.Patch(0, &header, sizeof header);
    out.Patch(directoryRva, directory, sizeof directory);
    bool ok = out.Ok() && mapsRead;
    sys::Close(fd);
    return ok;
}

}  // namespace minidump

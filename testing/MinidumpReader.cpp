/*
 * Parses a minidump file, held whole in memory, into a Minidump value that tests can inspect.
 * ReadMinidump loads the file into Bytes, and every read from Bytes is bounds-checked and throws
 * std::runtime_error when it falls outside the file. It then reads the header, maps each stream
 * type from the directory to its location, and requires the system information, exception, thread
 * list and module list streams. Each stream is decoded at fixed offsets: list streams through
 * ForEachEntry, thread contexts through ReadContext and module CodeView records through
 * ReadBuildId. The memory list, misc information and comment streams are read only when present.
 */
#include "testing/MinidumpReader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace travok::testing {

namespace {

// Offsets and sizes as the format lays the records out (packed, little-endian).
constexpr uint32_t kHeaderSize = 32;
// Each directory entry is a 32-bit stream type followed by a location (size, then offset), so the
// location starts at entry + 4.
constexpr uint32_t kDirectoryEntrySize = 12;
constexpr uint32_t kThreadSize = 48;
constexpr uint32_t kModuleSize = 108;
// ReadContext requires at least this many bytes and this bit in the context flags before it reads
// any register.
constexpr uint32_t kAmd64ContextSize = 1232;
constexpr uint32_t kAmd64ContextFlag = 0x00100000;
constexpr uint32_t kMemoryDescriptorSize = 16;
constexpr uint32_t kModuleCodeViewOffset = 76;
constexpr uint32_t kCodeViewElfSignature = 0x4270454c;  // "LEpB" in the file
// Stream type numbers as the directory stores them, limited to the ones read here.
enum : uint32_t {
    kThreadList = 3,
    kModuleList = 4,
    kMemoryList = 5,
    kException = 6,
    kSystemInfo = 7,
    kCommentA = 10,
    kMiscInfo = 15
};

// The whole file as bytes, where every read is checked against its length, so a truncated or
// corrupt dump throws std::runtime_error rather than reading past the end.
class Bytes {
public:
    explicit Bytes(std::vector<uint8_t> data) : mData(std::move(data)) {}

    template <class T>
    T Get(uint64_t offset) const
    {
        // The value is copied with memcpy, so the offset need not be aligned, and it keeps the
        // host's byte order as it is.
        Check(offset, sizeof(T), "field");
        T value;
        std::memcpy(&value, mData.data() + offset, sizeof(T));
        return value;
    }

    void Check(uint64_t offset, uint64_t size, const std::string& what) const
    {
        // Checking offset first and then comparing size with the remaining length means offset +
        // size is never computed and cannot wrap: in a 100-byte file, offset 96 with size 8 fails
        // because 8 > 4.
        if (offset > mData.size() || size > mData.size() - offset)
            throw std::runtime_error(what + " lies outside the file");
    }

    std::vector<uint8_t> Slice(uint64_t offset, uint64_t size, const std::string& what) const
    {
        Check(offset, size, what);
        return std::vector<uint8_t>(mData.begin() + offset, mData.begin() + offset + size);
    }

    // A length-prefixed UTF-16 string, as UTF-8.
    std::string String(uint32_t rva) const
    {
        // The prefix counts bytes, not UTF-16 units: a prefix of 6 means three units.
        uint32_t bytes = Get<uint32_t>(rva);
        if (bytes % 2)
            throw std::runtime_error("string of odd length");
        Check(rva + 4, bytes, "string");
        std::string text;
        for (uint32_t i = 0; i < bytes; i += 2) {
            uint32_t unit = Get<uint16_t>(rva + 4 + i);
            // A high surrogate that has another unit after it is combined with that unit: 0xD83D
            // followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate
            // in the last unit is encoded on its own.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 2 < bytes) {
                uint32_t low = Get<uint16_t>(rva + 6 + i);
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
            AppendUtf8(text, unit);
        }
        return text;
    }

private:
    // Encodes one code point in one to four bytes, chosen by its range: 0xE9 becomes 0xC3 0xA9.
    static void AppendUtf8(std::string& text, uint32_t code)
    {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::vector<uint8_t> mData;
};

// A size and an offset from the start of the file, in the order the file stores them.
struct Location {
    uint32_t size;
    uint32_t rva;
};

Location LocationAt(const Bytes& bytes, uint64_t offset)
{
    return {bytes.Get<uint32_t>(offset), bytes.Get<uint32_t>(offset + 4)};
}

// The build id of a CodeView record that carries one, as hex.
std::string ReadBuildId(const Bytes& bytes, Location record)
{
    // A module without a CodeView record gets an empty build id, not an error.
    if (record.size == 0)
        return std::string();
    // Only the ELF form is accepted, which needs the signature plus at least one byte: a record of
    // size 24 yields 20 bytes, which is 40 hex digits.
    if (record.size <= 4 || bytes.Get<uint32_t>(record.rva) != kCodeViewElfSignature)
        throw std::runtime_error("a module's CodeView record carries no ELF build id");
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : bytes.Slice(record.rva + 4, record.size - 4, "build id")) {
        // The high nibble comes first, so the byte 0x3A becomes "3a".
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// Calls read with the offset of each entry of a list stream: a 32-bit count, then the entries.
template <class Read>
void ForEachEntry(const Bytes& bytes, Location list, uint32_t entrySize, const std::string& what, Read read)
{
    // The count is checked against the stream's declared size in 64 bits, so a huge count cannot
    // wrap: two threads need 4 + 2 * 48 = 100 bytes. The directory loop has already checked that
    // the stream lies in the file.
    uint32_t count = bytes.Get<uint32_t>(list.rva);
    if (list.size < 4 + uint64_t(count) * entrySize)
        throw std::runtime_error(what + " larger than its stream");
    for (uint32_t i = 0; i < count; ++i)
        read(list.rva + 4 + uint64_t(i) * entrySize);
}

// Fills only contextFlags, stackPointer and instructionPointer of the thread, read from fixed
// offsets of an x86-64 context.
void ReadContext(const Bytes& bytes, Location location, MinidumpThread& thread)
{
    if (location.size < kAmd64ContextSize)
        throw std::runtime_error("thread context too small for x86-64");
    // The whole declared context is checked against the file before any field is read.
    bytes.Check(location.rva, location.size, "thread context");
    thread.contextFlags = bytes.Get<uint32_t>(location.rva + 48);
    if (!(thread.contextFlags & kAmd64ContextFlag))
        throw std::runtime_error("thread context is not an x86-64 one");
    thread.stackPointer = bytes.Get<uint64_t>(location.rva + 152);
    thread.instructionPointer = bytes.Get<uint64_t>(location.rva + 248);
}

}  // namespace

// Linear search that returns the first thread with the id, or null. The pointer stays valid only
// while threads is not changed.
const MinidumpThread* Minidump::Thread(uint32_t id) const
{
    for (const MinidumpThread& thread : threads)
        if (thread.id == id)
            return &thread;
    return nullptr;
}

// Subtracting before comparing means base + size is never computed: with base 0x1000 and size
// 0x100, 0x10FF is inside and 0x1100 is not.
const MinidumpModule* Minidump::ModuleAt(uint64_t address) const
{
    for (const MinidumpModule& module : modules)
        if (address >= module.base && address - module.base < module.size)
            return &module;
    return nullptr;
}

Minidump ReadMinidump(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    Bytes bytes(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));

    Minidump dump;
    // These reads are bounds-checked themselves, so a file too short for them throws from Get
    // before the header check below runs.
    if (bytes.Get<uint32_t>(0) != 0x504d444d)
        throw std::runtime_error("no MDMP signature");
    if ((bytes.Get<uint32_t>(4) & 0xFFFF) != 0xa793)
        throw std::runtime_error("unknown format version");
    bytes.Check(0, kHeaderSize, "header");
    dump.streamCount = bytes.Get<uint32_t>(8);
    uint32_t directory = bytes.Get<uint32_t>(12);
    // The whole directory is checked at once, so the entry reads in the loop stay inside the file.
    bytes.Check(directory, uint64_t(dump.streamCount) * kDirectoryEntrySize, "stream directory");

    std::map<uint32_t, Location> streams;
    for (uint32_t i = 0; i < dump.streamCount; ++i) {
        uint64_t entry = directory + uint64_t(i) * kDirectoryEntrySize;
        Location location = LocationAt(bytes, entry + 4);
        // Each stream's extent is checked here, which lets later reads treat its size as a bound.
        bytes.Check(location.rva, location.size, "stream");
        // emplace leaves the map unchanged for a repeated type and reports that, which becomes an
        // error.
        if (!streams.emplace(bytes.Get<uint32_t>(entry), location).second)
            throw std::runtime_error("a stream type appears twice");
    }
    for (uint32_t type : {kSystemInfo, kException, kThreadList, kModuleList})
        if (!streams.count(type))
            throw std::runtime_error("missing stream " + std::to_string(type));

    // operator[] is used only for types already known to be present; the optional streams are
    // tested with count first.
    Location system = streams[kSystemInfo];
    if (system.size < 56)
        throw std::runtime_error("system information too small");
    dump.processorArchitecture = bytes.Get<uint16_t>(system.rva);
    dump.processorCount = bytes.Get<uint8_t>(system.rva + 6);
    dump.platformId = bytes.Get<uint32_t>(system.rva + 20);
    // The description is stored as an offset to a length-prefixed UTF-16 string elsewhere in the
    // file.
    dump.systemDescription = bytes.String(bytes.Get<uint32_t>(system.rva + 24));

    Location exception = streams[kException];
    if (exception.size < 168)
        throw std::runtime_error("exception stream too small");
    dump.exceptionThreadId = bytes.Get<uint32_t>(exception.rva);
    dump.exceptionCode = bytes.Get<uint32_t>(exception.rva + 8);
    dump.exceptionFlags = bytes.Get<uint32_t>(exception.rva + 12);
    dump.exceptionAddress = bytes.Get<uint64_t>(exception.rva + 24);
    // The exception's context has its own location at offset 160 of the stream; only its registers
    // are filled, and its id and stack stay empty.
    ReadContext(bytes, LocationAt(bytes, exception.rva + 160), dump.exceptionContext);

    ForEachEntry(bytes, streams[kThreadList], kThreadSize, "thread list", [&](uint64_t entry) {
        MinidumpThread thread;
        thread.id = bytes.Get<uint32_t>(entry);
        thread.stackStart = bytes.Get<uint64_t>(entry + 24);
        Location stack = LocationAt(bytes, entry + 32);
        // The thread's stack memory is copied out of the file whole.
        thread.stack = bytes.Slice(stack.rva, stack.size, "thread stack");
        ReadContext(bytes, LocationAt(bytes, entry + 40), thread);
        dump.threads.push_back(std::move(thread));
    });
    ForEachEntry(bytes, streams[kModuleList], kModuleSize, "module list", [&](uint64_t entry) {
        MinidumpModule module;
        module.base = bytes.Get<uint64_t>(entry);
        module.size = bytes.Get<uint32_t>(entry + 8);
        module.name = bytes.String(bytes.Get<uint32_t>(entry + 20));
        // The CodeView record's location sits at a fixed offset inside the module entry.
        module.buildId = ReadBuildId(bytes, LocationAt(bytes, entry + kModuleCodeViewOffset));
        dump.modules.push_back(std::move(module));
    });
    if (streams.count(kMemoryList)) {
        ForEachEntry(bytes, streams[kMemoryList], kMemoryDescriptorSize, "memory list", [&](uint64_t entry) {
            Location range = LocationAt(bytes, entry + 8);
            // The range's bytes are only checked against the file, not copied; the code keeps just
            // the start address and the size.
            bytes.Check(range.rva, range.size, "memory range");
            dump.memoryRanges.emplace_back(bytes.Get<uint64_t>(entry), range.size);
        });
    }
    if (streams.count(kMiscInfo)) {
        Location misc = streams[kMiscInfo];
        if (misc.size < 12)
            throw std::runtime_error("misc information too small");
        // The process id is taken only when bit 0 of the flags is set; otherwise processId stays
        // 0.
        if (bytes.Get<uint32_t>(misc.rva + 4) & 0x1)
            dump.processId = bytes.Get<uint32_t>(misc.rva + 8);
    }
    if (streams.count(kCommentA)) {
        // Text up to its terminating zero.
        const std::vector<uint8_t> text =
            bytes.Slice(streams[kCommentA].rva, streams[kCommentA].size, "comment");
        // A comment with no zero byte keeps every byte of its stream.
        dump.comment.assign(text.begin(), std::find(text.begin(), text.end(), uint8_t(0)));
    }
    return dump;
}

}  // namespace travok::testing

#pragma once

// Appending to a dump file from a crashed process: through a buffer given by the caller, keeping
// the file position for the RVAs, without allocating.

#include <stddef.h>
#include <stdint.h>

namespace minidump {

class DumpFile {
public:
    DumpFile(int fd, uint8_t* buffer, size_t capacity) : mFd(fd), mBuffer(buffer), mCapacity(capacity) {}

    uint32_t Position() const { return static_cast<uint32_t>(mPosition); }
    // False once anything could not be written.
    bool Ok() const { return mOk; }

    void Append(const void* data, size_t size);
    void AppendZeros(size_t size);
    void Align(size_t alignment);
    // Copies process memory straight to the file; a page that cannot be read becomes zeros.
    void AppendMemory(uint64_t address, size_t size);
    // A UTF-8 text as a length-prefixed UTF-16 string with a terminating zero; malformed bytes
    // become U+FFFD.
    void AppendString(const char* text, size_t length);
    // Writes data at an earlier position.
    void Patch(uint32_t rva, const void* data, size_t size);
    void Flush();

    // The bytes AppendString takes for text, before alignment.
    static size_t StringSize(const char* text, size_t length);

private:
    int mFd;
    uint8_t* mBuffer;
    size_t mCapacity;
    size_t mUsed = 0;
    uint64_t mPosition = 0;
    bool mOk = true;
};

}  // namespace minidump

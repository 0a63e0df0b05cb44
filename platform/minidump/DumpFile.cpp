/*
 * Collects dump bytes in the caller's buffer and writes them when it fills or on Flush. mPosition
 * counts every byte appended, buffered or written directly, so Position is the next byte's RVA.
 * AppendMemory and Patch flush first, so buffered bytes reach the file before their own writes.
 * StringSize predicts AppendString's size with the same UTF-8 decoder. A failed write clears mOk,
 * yet positions still advance.
 */
#include "platform/minidump/DumpFile.h"

#include "platform/minidump/SafeCalls.h"

namespace minidump {

namespace {

constexpr uint64_t kPageSize = 4096;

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
    // The lead byte gives the sequence length, its payload bits and the smallest value that length
    // may hold; any other lead byte becomes U+FFFD.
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
        // A truncated or broken sequence consumes only its lead byte, so the following byte is
        // decoded afresh.
        if (i + k >= length || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    // Overlong forms, values past U+10FFFF and surrogates are consumed whole yet give U+FFFD: C0
    // 80 decodes to 0, which is below 0x80.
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

}  // namespace

void DumpFile::Append(const void* data, size_t size)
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

void DumpFile::AppendZeros(size_t size)
{
    static const uint8_t zeros[64] = {};
    while (size > 0) {
        size_t n = size < sizeof zeros ? size : sizeof zeros;
        Append(zeros, n);
        size -= n;
    }
}

void DumpFile::Align(size_t alignment)
{
    // Position 13 with alignment 4 leaves rest 1, so 3 zeros are appended.
    size_t rest = mPosition % alignment;
    if (rest)
        AppendZeros(alignment - rest);
}

void DumpFile::AppendMemory(uint64_t address, size_t size)
{
    while (size > 0) {
        // Writes the zeros left by the last round before the next direct write, so the file order
        // matches mPosition.
        Flush();
        // The kernel copies what it can read and stops at the first page it cannot.
        size_t written = mOk ? sys::Write(mFd, reinterpret_cast<const void*>(address), size) : 0;
        mPosition += written;
        address += written;
        size -= written;
        if (size == 0)
            break;
        // Zeros fill up to the next page boundary, or to the end: a stop at 0x1FF0 gives 0x10
        // zeros, then writing resumes at 0x2000.
        size_t gap = kPageSize - address % kPageSize;
        if (gap > size)
            gap = size;
        AppendZeros(gap);
        address += gap;
        size -= gap;
    }
}

void DumpFile::AppendString(const char* text, size_t length)
{
    // The prefix counts UTF-16 bytes without the terminator: U+00E9 then U+1F600 is 3 units, so 6.
    uint32_t bytes = static_cast<uint32_t>(2 * Utf16Units(text, length));
    Append(&bytes, sizeof bytes);
    uint16_t units[128];
    size_t count = 0;
    for (size_t i = 0; i < length;) {
        if (count + 2 > sizeof units / sizeof units[0]) {
            Append(units, count * 2);
            count = 0;
        }
        uint32_t code = NextCodePoint(text, length, i);
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600, which gives D83D and DE00.
            code -= 0x10000;
            units[count++] = static_cast<uint16_t>(0xD800 | (code >> 10));
            units[count++] = static_cast<uint16_t>(0xDC00 | (code & 0x3FF));
        } else {
            units[count++] = static_cast<uint16_t>(code);
        }
    }
    units[count++] = 0;
    Append(units, count * 2);
}

size_t DumpFile::StringSize(const char* text, size_t length)
{
    // For U+00E9 then U+1F600 this is 4 + 6 + 2 = 12.
    return sizeof(uint32_t) + 2 * Utf16Units(text, length) + 2;
}

void DumpFile::Patch(uint32_t rva, const void* data, size_t size)
{
    Flush();
    if (sys::Write(mFd, data, size, rva) != size)
        mOk = false;
}

void DumpFile::Flush()
{
    // The buffer is emptied even when the write fails; mOk records the loss.
    if (mUsed > 0 && sys::Write(mFd, mBuffer, mUsed) != mUsed)
        mOk = false;
    mUsed = 0;
}

}  // namespace minidump

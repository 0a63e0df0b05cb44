/*
 * Serializes Xauthority records into the binary layout the X tools read, and writes them to a
 * file. Helpers build local, wildcard and filler records, and local records are named by
 * ThisHostName.
 */
#include "testing/XauthorityFiles.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace travok::testing {

namespace {

// Writes a big-endian 16-bit value and drops any bits above 0xFFFF. For example, 300 appends 0x01
// 0x2C.
void AppendCard16(std::string& ioBytes, size_t inValue)
{
    ioBytes += char((inValue >> 8) & 0xFF);
    ioBytes += char(inValue & 0xFF);
}

}  // namespace

std::string XauthorityBytes(const std::vector<XauthorityRecord>& inRecords)
{
    std::string bytes;
    for (const XauthorityRecord& record : inRecords) {
        AppendCard16(bytes, record.family);
        for (const std::string* field : {&record.address, &record.number, &record.name, &record.data}) {
            AppendCard16(bytes, field->size());
            bytes += *field;
        }
    }
    return bytes;
}

void WriteXauthority(const std::string& inPath, const std::vector<XauthorityRecord>& inRecords)
{
    // Truncating replaces any earlier contents; a failed write throws rather than leaving a short
    // file unnoticed.
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    file << XauthorityBytes(inRecords);
    if (!file.flush())
        throw std::runtime_error("cannot write " + inPath);
}

XauthorityRecord LocalCookie(const std::string& inNumber, const std::string& inCookie)
{
    return {256, ThisHostName(), inNumber, "MIT-MAGIC-COOKIE-1", inCookie};
}

XauthorityRecord WildCookie(const std::string& inCookie)
{
    return {65535, "", "", "MIT-MAGIC-COOKIE-1", inCookie};
}

std::vector<XauthorityRecord> OtherHostsCookies(int inCount, const std::string& inNumber)
{
    std::vector<XauthorityRecord> records;
    for (int host = 0; host < inCount; ++host) {
        char name[32];
        // Host 42 is named "host-000042.example" (19 bytes), so with a one-digit number each
        // record takes 2+21+3+20+18 = 64 bytes.
        std::snprintf(name, sizeof name, "host-%06d.example", host);
        records.push_back({256, name, inNumber, "MIT-MAGIC-COOKIE-1", "0123456789abcdef"});
    }
    return records;
}

std::string ThisHostName()
{
    char name[256] = {};
    // Passes one byte less than the zeroed buffer, so the name keeps a terminator even when
    // truncated.
    if (gethostname(name, sizeof name - 1) != 0)
        throw std::runtime_error("gethostname failed");
    return name;
}

}  // namespace travok::testing

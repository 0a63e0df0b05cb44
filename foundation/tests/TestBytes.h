#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GCharCode.h"
#include "foundation/core/GTable.h"

#include <initializer_list>
#include <string>
#include <vector>

// Test texts as plain bytes and UTF-16 units. One home for these helpers, so that each name
// means the same thing in every test file, also when files are compiled together.
namespace foundationtest {

// A buffer holding the bytes of the string.
inline GBuffer Bytes(const std::string& inBytes)
{
    return GBuffer(inBytes.data(), int32(inBytes.size()));
}

// A buffer holding the given byte values.
inline GBuffer Bytes(std::initializer_list<int> inBytes)
{
    GBuffer buffer;
    for (int byte : inBytes)
        buffer.AppendByte(uint8(byte));
    return buffer;
}

// A buffer holding the UTF-16 units in the machine's byte order.
inline GBuffer UnitBuffer(const std::u16string& inUnits)
{
    return GBuffer(inUnits.data(), int32(inUnits.size() * 2));
}

inline GBuffer UnitBuffer(std::initializer_list<int> inUnits)
{
    GBuffer buffer;
    for (int unit : inUnits)
        buffer.AppendUnit(uint16(unit));
    return buffer;
}

// The bytes of the buffer as a string.
inline std::string Text(const GBuffer& inBuffer)
{
    if (inBuffer.GetLength() <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(inBuffer.GetData()), size_t(inBuffer.GetLength()));
}

inline std::vector<std::string> TextOfEach(const GTable<GBuffer>& inBuffers)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < inBuffers.GetCount(); ++i)
        texts.push_back(Text(inBuffers[i]));
    return texts;
}

// Byte and unit values as numbers, for comparisons with lists of numbers.
inline std::vector<int> ByteValues(const GBuffer& inBuffer)
{
    return std::vector<int>(inBuffer.GetData(), inBuffer.GetData() + inBuffer.GetLength());
}

inline std::vector<int> ByteValues(const GCharCode& inCode)
{
    return std::vector<int>(inCode.GetData(), inCode.GetData() + inCode.GetLength());
}

// The units of a UTF-16 buffer, low byte first.
inline std::vector<int> UnitValues(const GBuffer& inBuffer)
{
    std::vector<int> units;
    for (int32 i = 0; i + 1 < inBuffer.GetLength(); i += 2)
        units.push_back(inBuffer.GetData()[i] | (inBuffer.GetData()[i + 1] << 8));
    return units;
}

}  // namespace foundationtest

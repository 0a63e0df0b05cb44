/*
 * Helpers that let tests write encoded text as lists of numbers and compare results the same way.
 * Bytes and Units build a GBuffer, the Of functions turn a GBuffer or a GCharCode back into a
 * vector of ints, and Text gives a buffer's bytes as a std::string.
 */
#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GCharCode.h"

#include <initializer_list>
#include <string>
#include <vector>

// Building and reading test texts as plain lists of bytes and UTF-16 units.
namespace EncodingTestSupport {

inline GBuffer Bytes(std::initializer_list<int> inBytes)
{
    GBuffer text;
    for (int byte : inBytes)
        text.AppendByte(static_cast<uint8>(byte));
    return text;
}

inline GBuffer Units(std::initializer_list<int> inUnits)
{
    GBuffer text;
    for (int unit : inUnits)
        text.AppendUnit(static_cast<uint16>(unit));
    return text;
}

inline std::vector<int> BytesOf(const GBuffer& inText)
{
    return std::vector<int>(inText.GetData(), inText.GetData() + inText.GetLength());
}

inline std::vector<int> UnitsOf(const GBuffer& inText)
{
    std::vector<int> units;
    // Each pair is read low byte first, so bytes 0x41, 0x00 give the unit 0x0041; the i + 1 bound
    // leaves out a trailing odd byte.
    for (int32 i = 0; i + 1 < inText.GetLength(); i += 2)
        units.push_back(inText.GetData()[i] | (inText.GetData()[i + 1] << 8));
    return units;
}

inline std::vector<int> BytesOf(const GCharCode& inCode)
{
    return std::vector<int>(inCode.GetData(), inCode.GetData() + inCode.GetLength());
}

inline std::string Text(const GBuffer& inText)
{
    return std::string(reinterpret_cast<const char*>(inText.GetData()), inText.GetLength());
}

}  // namespace EncodingTestSupport

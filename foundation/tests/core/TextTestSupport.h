#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"

#include <fstream>
#include <string>

namespace texttest {

inline GBuffer Bytes(const std::string& inBytes)
{
    return GBuffer(inBytes.data(), int32(inBytes.size()));
}

inline std::string Text(const GBuffer& inBytes)
{
    return std::string(reinterpret_cast<const char*>(inBytes.GetData()), size_t(inBytes.GetLength()));
}

// The text as UTF-8, whatever encoding the string holds.
inline std::string UTF8(const GString& inText)
{
    return Text(inText.ToBuffer(GUTF8Encoding::GetDefault()));
}

inline std::string UTF16(const std::u16string& inText, bool inHighByteFirst, bool inWithMark)
{
    std::string bytes;
    auto put = [&bytes, inHighByteFirst](char16_t unit) {
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes += inHighByteFirst ? high : low;
        bytes += inHighByteFirst ? low : high;
    };
    if (inWithMark)
        put(u'\xFEFF');
    for (char16_t unit : inText)
        put(unit);
    return bytes;
}

inline void WriteBytes(const std::string& inPath, const std::string& inBytes)
{
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << inBytes;
}

}  // namespace texttest

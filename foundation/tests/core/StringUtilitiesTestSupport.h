/*
 * Helpers in stringutiltest move between UTF-16 literals and GString through the default Unicode
 * encoding, keeping that encoding on build, and between std::string and GBuffer. Ascii narrows
 * each unit to a char, so it is exact only below 0x80.
 */
#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GEncoding.h"
#include "foundation/core/GString.h"
#include "foundation/core/GUnicodeEncoding.h"

#include <cstring>
#include <string>

namespace stringutiltest {

inline GUnicodeEncoding* Unicode()
{
    return GUnicodeEncoding::GetDefault();
}

inline GString Utf16(const std::u16string& text)
{
    GString result;
    result.AssignBytes(text.data(), static_cast<int>(text.size() * 2), Unicode(), GString::kKeepEncoding);
    return result;
}

inline std::u16string Units(const GString& text)
{
    const GBuffer bytes = text.ToBuffer(Unicode());
    // An odd byte count loses its last byte, and the empty check keeps &units[0] off an empty
    // string.
    std::u16string units(static_cast<size_t>(bytes.GetLength() / 2), u'\0');
    if (!units.empty())
        std::memcpy(&units[0], bytes.GetData(), units.size() * 2);
    return units;
}

inline GBuffer Bytes(const std::string& bytes)
{
    return GBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

inline std::string BytesOf(const GBuffer& buffer)
{
    if (buffer.GetLength() == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                       static_cast<size_t>(buffer.GetLength()));
}

inline std::string Ascii(const GString& text)
{
    std::string result;
    for (char16_t unit : Units(text))
        result += static_cast<char>(unit);
    return result;
}

}  // namespace stringutiltest

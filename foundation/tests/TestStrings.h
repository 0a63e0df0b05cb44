#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"

#include "foundation/tests/TestBytes.h"

#include <cstring>
#include <string>

// Strings built from and read as plain C++ texts, for readable assertions.
namespace foundationtest {

// A UTF-16 string from a literal; inKeep as in GString::AssignBytes.
inline GString Utf16(const std::u16string& inText, bool inKeep = GString::kKeepEncoding)
{
    GString result;
    result.AssignBytes(inText.data(), int32(inText.size() * 2), GUnicodeEncoding::GetDefault(), inKeep);
    return result;
}

// The UTF-16 units the string stands for.
inline std::u16string UnitsOf(const GString& inText)
{
    const std::string bytes = Text(inText.ToBuffer(GUnicodeEncoding::GetDefault()));
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

// The string as UTF-8, whatever encoding it holds.
inline std::string UTF8(const GString& inText)
{
    return Text(inText.ToBuffer(GUTF8Encoding::GetDefault()));
}

// Each UTF-16 unit of the string cut to one byte: readable for ASCII texts.
inline std::string Ascii(const GString& inText)
{
    std::string result;
    for (char16_t unit : UnitsOf(inText))
        result += char(unit);
    return result;
}

}  // namespace foundationtest

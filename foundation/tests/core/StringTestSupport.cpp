/*
 * Converts test data between std::u16string and GString through the default Unicode encoding, and
 * between std::string and GBuffer, so tests can state inputs and expected results as plain
 * literals.
 */
#include "foundation/tests/core/StringTestSupport.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"

#include <cstring>

GString Utf16(const std::u16string& text, bool keep)
{
    GString result;
    result.AssignBytes(text.data(), static_cast<int>(text.size() * 2), GUnicodeEncoding::GetDefault(), keep);
    return result;
}

std::u16string UnitsOf(const GString& text)
{
    const std::string bytes = BytesOf(text.ToBuffer(GUnicodeEncoding::GetDefault()));
    // Integer division drops an odd trailing byte, so a 3-byte buffer gives one unit.
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

std::string BytesOf(const GBuffer& buffer)
{
    if (buffer.GetLength() <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                       static_cast<size_t>(buffer.GetLength()));
}

GBuffer Bytes(const std::string& bytes)
{
    return GBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

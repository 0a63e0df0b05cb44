#include "foundation/core/GPlatformEncoding.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GCharCode.h"
#include "foundation/core/GUnicodeEncoding.h"

GPlatformEncoding::~GPlatformEncoding() = default;

bool GPlatformEncoding::CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const
{
    outName.SetLength(0);
    if (inCode.GetLength() == 0)
        return false;
    const uint32 value = inCode.GetValue();
    const int32 minimalWidth = value > 0xFFFFFF ? 4 : (value & 0xFF0000) ? 3 : (value & 0xFF00) ? 2 : 1;
    // Forms with leading zero bytes first, down to the value's own width.
    GBuffer utf16;
    for (int32 width = 4; width >= minimalWidth; --width) {
        uint8 bytes[4];
        for (int32 k = 0; k < width; ++k)
            bytes[k] = static_cast<uint8>(value >> (8 * (width - 1 - k)));
        const int32 status = ToUnicode(GBuffer(bytes, width), GUnicodeEncoding::GetDefault(), utf16);
        if (status == kExact && utf16.GetLength() == 2)
            break;
    }
    return utf16.GetLength() == 2 && GUnicodeEncoding::UnicodeToGlyphName(utf16, outName);
}

void GPlatformEncoding::GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const
{
    GBuffer utf16;
    GBuffer encoded;
    if (GUnicodeEncoding::GlyphNameToUnicodeUnit(inName, utf16)
        && GUnicodeEncoding::GetDefault()->ToCustomEncoding(utf16, this, encoded) == kExact)
        outCode = encoded;
    else
        outCode.Clear();
}

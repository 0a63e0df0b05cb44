#include "foundation/core/GUTF8Encoding.h"

#include "foundation/core/GCharCode.h"
#include "foundation/core/GDefaultEncoding.h"
#include "foundation/core/GEncodingText.h"
#include "foundation/core/GUnicodeEncoding.h"

namespace {

bool IsContinuation(uint8 inByte)
{
    return (inByte & 0xC0) == 0x80;
}

// Number of bytes after a lead byte; -1 for a byte that cannot start a sequence.
int32 TrailCount(uint8 inLead)
{
    if (inLead < 0x80)
        return 0;
    if (inLead >= 0xC0 && inLead <= 0xDF)
        return 1;
    if (inLead >= 0xE0 && inLead <= 0xEF)
        return 2;
    if (inLead >= 0xF0 && inLead <= 0xF7)
        return 3;
    return -1;
}

// Overlong forms, encoded surrogates and values above U+10FFFF are taken as
// they come; a zero byte is kept but counts as replaced.
int32 DecodeUTF8(const uint8* inBytes, int32 inLength, GBuffer& outText)
{
    uint8* out = GEncodingText::Prepare(outText, 2 * inLength);
    int32 units = 0;
    int32 status = GEncoding::kExact;
    int32 i = 0;
    while (i < inLength) {
        const uint8 lead = inBytes[i];
        const int32 trail = TrailCount(lead);
        bool wellFormed = trail >= 0 && i + trail < inLength;
        for (int32 k = 1; wellFormed && k <= trail; ++k)
            wellFormed = IsContinuation(inBytes[i + k]);
        if (!wellFormed) {
            outText.SetLength(2 * units);
            return GEncoding::kFailed;
        }
        const uint8* b = inBytes + i;
        switch (trail) {
        case 0:
            if (lead == 0)
                status = GEncoding::kReplaced;
            GEncodingText::PutUnit(out, units++, lead);
            break;
        case 1:
            GEncodingText::PutUnit(out, units++, static_cast<uint16>(((lead & 0x1F) << 6) | (b[1] & 0x3F)));
            break;
        case 2:
            GEncodingText::PutUnit(
                out, units++,
                static_cast<uint16>(((lead & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F)));
            break;
        default: {
            const uint32 value =
                ((lead & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
            GEncodingText::PutUnit(out, units++, static_cast<uint16>(0xD800 | ((value + 0x1F0000) >> 10)));
            GEncodingText::PutUnit(out, units++, static_cast<uint16>(0xDC00 | (value & 0x3FF)));
            break;
        }
        }
        i += trail + 1;
    }
    outText.SetLength(2 * units);
    return status;
}

bool IsHighSurrogate(uint16 inUnit)
{
    return inUnit >= 0xD800 && inUnit <= 0xDBFF;
}

bool IsLowSurrogate(uint16 inUnit)
{
    return inUnit >= 0xDC00 && inUnit <= 0xDFFF;
}

// Lone surrogates are written in their three-byte form; nothing is refused.
void EncodeUTF8(const GBuffer& inUTF16, GBuffer& outText)
{
    const int32 count = inUTF16.GetLength() / 2;
    const uint8* units = GEncodingText::Bytes(inUTF16);
    uint8* out = GEncodingText::Prepare(outText, 3 * count);
    int32 length = 0;
    for (int32 k = 0; k < count; ++k) {
        const uint16 unit = GEncodingText::UnitAt(units, k);
        if (unit < 0x80) {
            out[length++] = static_cast<uint8>(unit);
        } else if (unit < 0x800) {
            out[length++] = static_cast<uint8>(0xC0 | (unit >> 6));
            out[length++] = static_cast<uint8>(0x80 | (unit & 0x3F));
        } else if (IsHighSurrogate(unit) && k + 1 < count
                   && IsLowSurrogate(GEncodingText::UnitAt(units, k + 1))) {
            const uint32 value =
                ((unit - 0xD800u) << 10) + (GEncodingText::UnitAt(units, ++k) - 0xDC00u) + 0x10000u;
            out[length++] = static_cast<uint8>(0xF0 | ((value >> 18) & 0x07));
            out[length++] = static_cast<uint8>(0x80 | ((value >> 12) & 0x3F));
            out[length++] = static_cast<uint8>(0x80 | ((value >> 6) & 0x3F));
            out[length++] = static_cast<uint8>(0x80 | (value & 0x3F));
        } else {
            out[length++] = static_cast<uint8>(0xE0 | (unit >> 12));
            out[length++] = static_cast<uint8>(0x80 | ((unit >> 6) & 0x3F));
            out[length++] = static_cast<uint8>(0x80 | (unit & 0x3F));
        }
    }
    outText.SetLength(length);
}

}  // namespace

GUTF8Encoding::~GUTF8Encoding() = default;

bool GUTF8Encoding::IsValid(const GBuffer& inText) const
{
    const int32 length = inText.GetLength();
    const uint8* bytes = GEncodingText::Bytes(inText);
    int32 i = 0;
    while (i < length) {
        const int32 trail = TrailCount(bytes[i]);
        if (bytes[i] == 0 || trail < 0 || i + trail >= length)
            return false;
        for (int32 k = 1; k <= trail; ++k) {
            if (!IsContinuation(bytes[i + k]))
                return false;
        }
        i += trail + 1;
    }
    return true;
}

int32 GUTF8Encoding::ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const
{
    outText.SetLength(0);
    // UTF-16 needs no first step: its ToUnicode is a plain copy and always exact.
    if (dynamic_cast<const GUnicodeEncoding*>(inSource) != nullptr) {
        EncodeUTF8(inText, outText);
        return kExact;
    }
    GBuffer utf16;
    const int32 status = inSource->ToUnicode(inText, GUnicodeEncoding::GetDefault(), utf16);
    if (status != kFailed)
        EncodeUTF8(utf16, outText);
    return status;
}

int32 GUTF8Encoding::ToUnicode(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    return DecodeUTF8(GEncodingText::Bytes(inText), inText.GetLength(), outText);
}

bool GUTF8Encoding::CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const
{
    outName.SetLength(0);
    GBuffer utf16;
    return DecodeUTF8(inCode.GetData(), inCode.GetLength(), utf16) == kExact
           && GUnicodeEncoding::UnicodeToGlyphName(utf16, outName);
}

void GUTF8Encoding::GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const
{
    GBuffer utf16;
    if (!GUnicodeEncoding::GlyphNameToUnicodeUnit(inName, utf16)) {
        outCode.Clear();
        return;
    }
    GBuffer utf8;
    ConvertFrom(utf16, GUnicodeEncoding::GetDefault(), utf8);
    outCode = utf8;
}

const GBuffer& GUTF8Encoding::GetName() const
{
    static const GBuffer name("UTF-8Encoding");
    return name;
}

GUTF8Encoding* GUTF8Encoding::GetDefault()
{
    return GDefaultEncoding<GUTF8Encoding>::Get();
}

void GUTF8Encoding::SetDefault(GUTF8Encoding* inEncoding)
{
    GDefaultEncoding<GUTF8Encoding>::Set(inEncoding);
}

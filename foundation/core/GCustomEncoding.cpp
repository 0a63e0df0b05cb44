#include "foundation/core/GCustomEncoding.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GCharCode.h"
#include "foundation/core/GEncodingText.h"
#include "foundation/core/GUnicodeEncoding.h"

GCustomEncoding::~GCustomEncoding() = default;

bool GCustomEncoding::IsValid(const GBuffer& inText) const
{
    return GEncoding::IsValid(inText);
}

int32 GCustomEncoding::ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const
{
    outText.SetLength(0);
    GBuffer utf16;
    int32 status = inSource->ToUnicode(inText, GUnicodeEncoding::GetDefault(), utf16);
    if (status == kExact) {
        status = FromUnicode(utf16, outText);
        if (status == kExact)
            return kExact;
    }
    // Characters the route through UTF-16 lost may still arrive by glyph name.
    GBuffer kept;
    kept.Swap(outText);
    if (ConvertByGlyphNames(inText, inSource, outText) == kExact)
        return kExact;
    outText.Swap(kept);
    return status;
}

int32 GCustomEncoding::ConvertByGlyphNames(const GBuffer& inText, const GEncoding* inSource,
                                           GBuffer& outText) const
{
    const int32 length = inText.GetLength();
    if (length == 0)
        return kExact;
    const uint8* bytes = GEncodingText::Bytes(inText);
    // Only the default Unicode instance itself is read unit by unit.
    const bool byUnits = inSource == GUnicodeEncoding::GetDefault();
    const int32 count = byUnits ? length / 2 : length;
    GBuffer name;
    GCharCode target;
    for (int32 i = 0; i < count; ++i) {
        const GCharCode code = byUnits ? GCharCode(GEncodingText::UnitAt(bytes, i)) : GCharCode(bytes[i]);
        inSource->CharCodeToGlyphName(code, name);
        target.Clear();
        if (name.GetLength() > 0)
            GlyphNameToCharCode(name, target);
        if (target.GetLength() == 0)
            return kFailed;
        outText.Append(target.GetData(), target.GetLength());
    }
    return kExact;
}

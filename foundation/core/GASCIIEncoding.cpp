/*
 * Converts between 7-bit text and other encodings through GCharacterData::kASCIICodeTable, which
 * maps each byte to a UTF-16 unit, or to 0 for a byte outside the set. Validation, conversion to
 * Unicode and glyph lookup all read that table, and a 0 entry always means the byte has no
 * character. Conversion into ASCII is left to the source encoding's ToASCII, and glyph names go
 * through the default Unicode encoding.
 */
#include "foundation/core/GASCIIEncoding.h"

#include "foundation/core/GCharCode.h"
#include "foundation/core/GDefaultEncoding.h"
#include "foundation/core/GEncodingText.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/data/GCharacterData.h"

GASCIIEncoding::~GASCIIEncoding() = default;

// Empty text is valid. Otherwise the check stops with false at the first byte whose table entry is
// 0.
bool GASCIIEncoding::IsValid(const GBuffer& inText) const
{
    const uint8* bytes = GEncodingText::Bytes(inText);
    for (int32 i = 0; i < inText.GetLength(); ++i) {
        if (GCharacterData::kASCIICodeTable[bytes[i]] == 0)
            return false;
    }
    return true;
}

// inSource must not be null: the source encoding's ToASCII does the conversion, with this as its
// target.
int32 GASCIIEncoding::ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const
{
    return inSource->ToASCII(inText, this, outText);
}

// Output holds two bytes per input byte. A byte that maps to 0 gets the replacement unit and the
// result becomes kReplaced; for example, 3 bytes with one unmapped give 6 output bytes and
// kReplaced. inTarget is not used.
int32 GASCIIEncoding::ToUnicode(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    const int32 length = inText.GetLength();
    const uint8* bytes = GEncodingText::Bytes(inText);
    uint8* out = GEncodingText::Prepare(outText, 2 * length);
    const uint16 replacement = GEncodingText::ReplacementUnit(GetReplacementCharacter());
    bool replaced = false;
    for (int32 i = 0; i < length; ++i) {
        const uint16 unit = GCharacterData::kASCIICodeTable[bytes[i]];
        replaced = replaced || unit == 0;
        GEncodingText::PutUnit(out, i, unit != 0 ? unit : replacement);
    }
    return replaced ? kReplaced : kExact;
}

// outName is emptied first, so it is empty whenever false is returned. Only one-byte codes are
// looked up.
bool GASCIIEncoding::CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const
{
    outName.SetLength(0);
    if (inCode.GetLength() != 1)
        return false;
    const GCharCode unicode(GCharacterData::kASCIICodeTable[inCode.GetByte()]);
    return GUnicodeEncoding::GetDefault()->CharCodeToGlyphName(unicode, outName);
}

// The name must give a Unicode unit that converts to ASCII exactly and to a single byte. In every
// other case outCode is cleared.
void GASCIIEncoding::GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const
{
    GBuffer utf16;
    GBuffer ascii;
    if (!GUnicodeEncoding::GlyphNameToUnicodeUnit(inName, utf16)
        || GUnicodeEncoding::GetDefault()->ToASCII(utf16, this, ascii) != kExact || ascii.GetLength() != 1) {
        outCode.Clear();
        return;
    }
    outCode = GCharCode(GEncodingText::Bytes(ascii)[0]);
}

const GBuffer& GASCIIEncoding::GetName() const
{
    static const GBuffer name("ASCIIEncoding");
    return name;
}

GASCIIEncoding* GASCIIEncoding::GetDefault()
{
    return GDefaultEncoding<GASCIIEncoding>::Get();
}

void GASCIIEncoding::SetDefault(GASCIIEncoding* inEncoding)
{
    GDefaultEncoding<GASCIIEncoding>::Set(inEncoding);
}

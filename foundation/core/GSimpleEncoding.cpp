#include "foundation/core/GSimpleEncoding.h"

#include "foundation/core/GEncodingText.h"

GSimpleEncoding::GSimpleEncoding(const GBuffer& inName)
    : mName(inName), mCodeByGlyphName(5), mCodeByUnicode(5)
{
    mGlyphNames.Reserve(256);
    mDefined.Reserve(256);
    mUnicodeValues.Reserve(256);
    for (int32 code = 0; code < 256; ++code) {
        mGlyphNames.Append(GBuffer());
        mDefined.Append(0);
        mUnicodeValues.Append(GBuffer());
    }
}

GSimpleEncoding::~GSimpleEncoding() = default;

int32 GSimpleEncoding::ToUnicode(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    const int32 length = inText.GetLength();
    const uint8* bytes = GEncodingText::Bytes(inText);
    uint8* out = GEncodingText::Prepare(outText, 2 * length);
    const uint16 replacement = GEncodingText::ReplacementUnit(GetReplacementCharacter());
    bool replaced = false;
    for (int32 i = 0; i < length; ++i) {
        const GBuffer& unicode = mUnicodeValues[bytes[i]];
        if (unicode.GetLength() == 2) {
            GEncodingText::PutUnit(out, i, GEncodingText::UnitAt(GEncodingText::Bytes(unicode), 0));
        } else if (unicode.GetLength() == 0) {
            GEncodingText::PutUnit(out, i, replacement);
            replaced = true;
        } else {
            return ToUnicodeByAppending(inText, outText);
        }
    }
    return replaced ? kReplaced : kExact;
}

// The general form, for tables whose characters are not all one unit long.
int32 GSimpleEncoding::ToUnicodeByAppending(const GBuffer& inText, GBuffer& outText) const
{
    outText.SetLength(0);
    const uint8* bytes = GEncodingText::Bytes(inText);
    const uint16 replacement = GEncodingText::ReplacementUnit(GetReplacementCharacter());
    bool replaced = false;
    for (int32 i = 0; i < inText.GetLength(); ++i) {
        const GBuffer& unicode = mUnicodeValues[bytes[i]];
        if (unicode.GetLength() > 0) {
            outText += unicode;
        } else {
            outText.AppendUnit(replacement);
            replaced = true;
        }
    }
    return replaced ? kReplaced : kExact;
}

int32 GSimpleEncoding::FromUnicode(const GBuffer& inUTF16, GBuffer& outText) const
{
    const int32 count = inUTF16.GetLength() / 2;
    const uint8* units = GEncodingText::Bytes(inUTF16);
    uint8* out = GEncodingText::Prepare(outText, count);
    const uint8 replacement = static_cast<uint8>(GetReplacementCharacter());
    bool replaced = false;
    for (int32 i = 0; i < count; ++i) {
        // Surrogates are looked up one unit at a time and so never match.
        const uint8* code = mCodeByUnicode.Lookup(GCharCode(GEncodingText::UnitAt(units, i)));
        replaced = replaced || code == nullptr;
        out[i] = code != nullptr ? *code : replacement;
    }
    return replaced ? kReplaced : kExact;
}

bool GSimpleEncoding::CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const
{
    outName.SetLength(0);
    if (inCode.GetLength() != 1 || mDefined[inCode.GetByte()] == 0)
        return false;
    outName = mGlyphNames[inCode.GetByte()];
    return true;
}

void GSimpleEncoding::GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const
{
    const uint8* code = mCodeByGlyphName.Lookup(inName);
    if (code != nullptr)
        outCode.SetByte(*code);
    else
        outCode.Clear();
}

const GBuffer& GSimpleEncoding::GetName() const
{
    return mName;
}

void GSimpleEncoding::SetEntry(uint8 inCode, const GBuffer& inGlyphName, const GCharCode& inUnicode,
                               bool inForce)
{
    if (inForce || inGlyphName.GetLength() > 0) {
        mGlyphNames[inCode] = inGlyphName;
        mDefined[inCode] = 1;
        if (mCodeByGlyphName.Lookup(inGlyphName) == nullptr)
            mCodeByGlyphName.Insert(inGlyphName, inCode);
    }
    if (inUnicode.GetLength() > 0) {
        inUnicode.GetUnicodeUnits(mUnicodeValues[inCode]);
        if (mCodeByUnicode.Lookup(inUnicode) == nullptr)
            mCodeByUnicode.Insert(inUnicode, inCode);
    }
}

void GSimpleEncoding::SetEntry(uint8 inCode, const GBuffer& inGlyphName, uint16 inUnicode)
{
    SetEntry(inCode, inGlyphName, GCharCode(inUnicode), false);
}

void GSimpleEncoding::SetEntry(uint8 inCode, const GBuffer& inGlyphName)
{
    SetEntry(inCode, inGlyphName, GCharCode(), false);
}

void GSimpleEncoding::SetEntry(uint8 inCode, const GCharCode& inUnicode)
{
    SetEntry(inCode, GBuffer(), inUnicode, false);
}

void GSimpleEncoding::SetEntry(uint8 inCode, uint16 inUnicode)
{
    SetEntry(inCode, GBuffer(), GCharCode(inUnicode), false);
}

bool GSimpleEncoding::HasCode(uint8 inCode) const
{
    return mDefined[inCode] != 0 || mUnicodeValues[inCode].GetLength() > 0;
}

void GSimpleEncoding::SetCodeTable(const uint16* inTable)
{
    for (int32 code = 0; code < 256; ++code) {
        if (inTable[code] != 0)
            SetEntry(static_cast<uint8>(code), inTable[code]);
    }
}

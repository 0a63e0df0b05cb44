#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GCharCode.h"
#include "foundation/core/GCustomEncoding.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GTable.h"

// A character set of at most 256 one-byte codes, each with a glyph name, a
// Unicode character (one UTF-16 unit), or both. Filled by the constructor of a
// subclass, then only read. For a repeated glyph name or character the first
// code entered wins the reverse lookup.
class GSimpleEncoding : public GCustomEncoding {
public:
    explicit GSimpleEncoding(const GBuffer& inName);
    ~GSimpleEncoding() override;

    int32 ToUnicode(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    bool CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const override;
    void GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const override;
    const GBuffer& GetName() const override;
    int32 FromUnicode(const GBuffer& inUTF16, GBuffer& outText) const override;

    void SetEntry(uint8 inCode, const GBuffer& inGlyphName, const GCharCode& inUnicode, bool inForce);
    void SetEntry(uint8 inCode, const GBuffer& inGlyphName, uint16 inUnicode);
    void SetEntry(uint8 inCode, const GBuffer& inGlyphName);
    void SetEntry(uint8 inCode, const GCharCode& inUnicode);
    void SetEntry(uint8 inCode, uint16 inUnicode);
    bool HasCode(uint8 inCode) const;

protected:
    // Enters the character of every code whose table value is not 0.
    void SetCodeTable(const uint16* inTable);

private:
    int32 ToUnicodeByAppending(const GBuffer& inText, GBuffer& outText) const;

    GBuffer mName;
    GTable<GBuffer> mGlyphNames;
    GTable<uint8> mDefined;
    GHashTable<GBuffer, uint8> mCodeByGlyphName;
    GTable<GBuffer> mUnicodeValues;
    GHashTable<GCharCode, uint8> mCodeByUnicode;
};

#pragma once

#include "foundation/core/GEncoding.h"

template <class T>
class GTable;
template <class K, class V>
class GHashTable;

// UTF-16 in the machine's memory order, without a byte-order mark: the hub of
// every conversion. Also owns the glyph-name knowledge (the built-in glyph list)
// that the other encodings answer their glyph operations with.
class GUnicodeEncoding : public GEncoding {
public:
    GUnicodeEncoding() = default;
    ~GUnicodeEncoding() override;

    bool IsValid(const GBuffer& inText) const override;
    int32 ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const override;
    int32 ToUnicode(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    int32 ToMacRoman(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    int32 ToASCII(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    int32 ToWinAnsi(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    int32 ToCustomEncoding(const GBuffer& inText, const GCustomEncoding* inTarget,
                           GBuffer& outText) const override;
    int32 ToPDFDoc(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    bool CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const override;
    void GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const override;
    const GBuffer& GetName() const override;
    void Normalize(GBuffer& ioText) const override;
    // 2 x the number of units before the first unit 0.
    int32 CStringLength(const char* inText) const override;

    // Every glyph name of a one- or two-byte code, preferred name first.
    virtual void GetGlyphNames(const GCharCode& inCode, GTable<GBuffer>& outNames) const;
    virtual bool GetCompatibilityCharacter(const GCharCode& inCode, GCharCode& outCode) const;
    // Composes the text to normalisation form C.
    virtual void NormalizeUnicode(GBuffer& ioText) const;

    static GUnicodeEncoding* GetDefault();
    static void SetDefault(GUnicodeEncoding* inEncoding);

    // Built once at library start-up before the defaults exist; released at shut-down.
    static void InitializeTables();
    static void ReleaseTables();

    // Glyph name -> Unicode value; null outside start-up .. shut-down.
    static const GHashTable<GBuffer, uint16>* GetGlyphNameMap();

    static void LigatureNameToCharCode(const GBuffer& inName, GCharCode& outCode);

    // For the encodings that name their glyphs through Unicode: the one UTF-16
    // unit a glyph name stands for (false when there is none), and the glyph name
    // of a UTF-16 character.
    static bool GlyphNameToUnicodeUnit(const GBuffer& inName, GBuffer& outUTF16);
    static bool UnicodeToGlyphName(const GBuffer& inUTF16, GBuffer& outName);
};

// "a" followed by the exact decimal text of a number, such as "a1" or "a191".
bool IsDingbatNumberName(const GBuffer& inName);

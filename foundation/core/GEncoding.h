#pragma once

#include "foundation/core/GThreadSafeRefCount.h"
#include "foundation/core/GTypes.h"

class GBuffer;
class GCharCode;
class GCustomEncoding;
class GString;

// A text encoding. Conversions use double dispatch: the target's ConvertFrom asks
// the source for the step it needs (ToUnicode, ToASCII, ...); a source without a
// direct step goes through UTF-16, the hub. Conversions report a status and never
// throw for unmappable or unreadable text. Encodings hold no mutable state, so
// one instance serves any number of threads.
class GEncoding : public GThreadSafeRefCount {
public:
    // Conversion status; two-step conversions return the OR of their steps.
    static constexpr int32 kExact = 1;
    static constexpr int32 kReplaced = 2;
    static constexpr int32 kFailed = 4;

    GEncoding() = default;
    ~GEncoding() override;

    // True when converting the text into UTF-16 is exact.
    virtual bool IsValid(const GBuffer& inText) const;
    // Converts text written in inSource into this encoding.
    virtual int32 ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const = 0;
    // This encoding's text into UTF-16 in memory order.
    virtual int32 ToUnicode(const GBuffer& inText, const GEncoding* inUnicodeTarget,
                            GBuffer& outText) const = 0;
    virtual int32 ToMacRoman(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const;
    virtual int32 ToASCII(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const;
    virtual int32 ToWinAnsi(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const;
    virtual int32 ToCustomEncoding(const GBuffer& inText, const GCustomEncoding* inTarget,
                                   GBuffer& outText) const;
    virtual int32 ToPDFDoc(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const;
    // False with an empty name when the code has no glyph name.
    virtual bool CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const = 0;
    // The empty code when the name is unknown.
    virtual void GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const = 0;
    virtual const GBuffer& GetName() const = 0;
    virtual bool HasName(const GBuffer& inName) const;
    virtual void Normalize(GBuffer& ioText) const;
    // Byte length of a zero-terminated text in this encoding.
    virtual int32 CStringLength(const char* inText) const;

    // The process-wide replacement character, '@' at start.
    static int32 GetReplacementCharacter();
    static void SetReplacementCharacter(char inCharacter);
};

// The platform's line end as an ASCII string: a carriage return when the platform
// line end holds one, then a line feed when it holds one.
GString GGetLineEnd();

#pragma once

#include "foundation/core/GEncoding.h"

// UTF-8. The decoder tolerates overlong forms, encoded surrogates and values
// above U+10FFFF; callers that need strict text (names) validate it themselves.
class GUTF8Encoding : public GEncoding {
public:
    GUTF8Encoding() = default;
    ~GUTF8Encoding() override;

    bool IsValid(const GBuffer& inText) const override;
    int32 ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const override;
    int32 ToUnicode(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    bool CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const override;
    void GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const override;
    const GBuffer& GetName() const override;

    static GUTF8Encoding* GetDefault();
    static void SetDefault(GUTF8Encoding* inEncoding);
};

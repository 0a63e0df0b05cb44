/*
 * Declares the 7-bit encoding as a set of GEncoding overrides. Its process-wide default instance
 * is read and replaced through two static accessors.
 */
#pragma once

#include "foundation/core/GEncoding.h"

// 7-bit text: the bytes 7 to 127; every other byte is replaced.
class GASCIIEncoding : public GEncoding {
public:
    GASCIIEncoding() = default;
    ~GASCIIEncoding() override;

    bool IsValid(const GBuffer& inText) const override;
    int32 ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const override;
    int32 ToUnicode(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    bool CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const override;
    void GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const override;
    const GBuffer& GetName() const override;

    // Both accessors share the storage of GDefaultEncoding<GASCIIEncoding>, so a replacement is
    // seen by every later GetDefault call.
    static GASCIIEncoding* GetDefault();
    static void SetDefault(GASCIIEncoding* inEncoding);
};

#pragma once

#include "foundation/core/GEncoding.h"

// Base of the encodings that convert through their own FromUnicode: the table
// encodings and the platform encodings. ConvertFrom falls back to a route through
// glyph names when the route through UTF-16 is not exact.
class GCustomEncoding : public GEncoding {
public:
    ~GCustomEncoding() override;

    bool IsValid(const GBuffer& inText) const override;
    int32 ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const override;

    // UTF-16 text into this encoding.
    virtual int32 FromUnicode(const GBuffer& inUTF16, GBuffer& outText) const = 0;

private:
    int32 ConvertByGlyphNames(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const;
};

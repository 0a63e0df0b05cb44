#pragma once

#include "foundation/core/GCustomEncoding.h"

// An encoding that the operating system implements. Unmappable characters are
// not replaced: conversion out of UTF-16 stops at the first of them.
class GPlatformEncoding : public GCustomEncoding {
public:
    ~GPlatformEncoding() override;

    bool CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const override;
    void GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const override;

    // Normalises UTF-16 text in place to form C, or to form KC with inCompatibility.
    virtual GBuffer& NormalizeUnicode(GBuffer& ioUTF16, bool inCompatibility) const = 0;
};

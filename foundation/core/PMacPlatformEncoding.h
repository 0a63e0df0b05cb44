#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/PICUTextConverter.h"

// The platform's number of a text encoding.
using CFStringEncoding = uint32;

constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingMacJapanese = 1;
constexpr CFStringEncoding kCFStringEncodingUnicode = 0x0100;
constexpr CFStringEncoding kCFStringEncodingDOSChineseSimplif = 0x0421;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// A platform encoding for one encoding number, converting through ICU. A number
// ICU is not given for yields an instance whose conversions fail with status 4.
class PMacPlatformEncoding : public GPlatformEncoding {
public:
    PMacPlatformEncoding();
    explicit PMacPlatformEncoding(CFStringEncoding inEncoding);
    ~PMacPlatformEncoding() override;

    int32 ToUnicode(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const override;
    const GBuffer& GetName() const override;
    int32 FromUnicode(const GBuffer& inUTF16, GBuffer& outText) const override;
    GBuffer& NormalizeUnicode(GBuffer& ioUTF16, bool inCompatibility) const override;

    CFStringEncoding GetEncodingNumber() const { return mEncoding; }

private:
    CFStringEncoding mEncoding;
    GBuffer mName;
    PICUTextConverter mConverter;
};

// The ICU converter name of an encoding number; null for a number without one.
const char* PMacConverterNameForEncoding(CFStringEncoding inEncoding);

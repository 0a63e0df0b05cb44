/*
 * Wraps one encoding number as a GPlatformEncoding that converts through ICU. Its name is built
 * from the number, and its converter is looked up in a fixed table of ICU names. Making an
 * instance installs the process-wide string normaliser, and destroying it removes that install
 * again, so normalisation stays available while any instance lives.
 */
#include "foundation/core/PMacPlatformEncoding.h"

#include "foundation/core/PMacPlatformEncodingFactory.h"
#include "foundation/core/PMacStringNormalizer.h"

#include <string>

namespace {

// Builds a unique name from the decimal number, so that each encoding number gets its own name:
// 0x08000100 gives "MacPlatformEncoding_TextEncoding134217984".
GBuffer NameOf(CFStringEncoding inEncoding)
{
    const std::string name =
        "MacPlatformEncoding_TextEncoding" + std::to_string(static_cast<int32>(inEncoding));
    return GBuffer(name.c_str());
}

}  // namespace

const char* PMacConverterNameForEncoding(CFStringEncoding inEncoding)
{
    struct Entry {
        CFStringEncoding mEncoding;
        const char* mConverter;
    };
    // Searched in order and the first match wins; several numbers may share one ICU name, as two
    // here share "Shift_JIS".
    static const Entry kEntries[] = {
        {kCFStringEncodingMacRoman, "macintosh"},
        {kCFStringEncodingMacJapanese, "Shift_JIS"},
        {kCFStringEncodingUnicode, "UTF16_PlatformEndian"},
        {0x0201, "ISO-8859-1"},
        {kCFStringEncodingDOSChineseSimplif, "windows-936"},
        {0x0500, "windows-1252"},
        {0x0600, "US-ASCII"},
        {0x0A01, "Shift_JIS"},
        {kCFStringEncodingUTF8, "UTF-8"},
    };
    for (const Entry& entry : kEntries) {
        if (entry.mEncoding == inEncoding)
            return entry.mConverter;
    }
    // A number missing from the table gives a converter with no name, whose conversions fail.
    return nullptr;
}

PMacPlatformEncoding::PMacPlatformEncoding()
    : PMacPlatformEncoding(PMacPlatformEncodingFactory::GetSystemEncodingNumber())
{}

PMacPlatformEncoding::PMacPlatformEncoding(CFStringEncoding inEncoding)
    : mEncoding(inEncoding), mName(NameOf(inEncoding)), mConverter(PMacConverterNameForEncoding(inEncoding))
{
    // Paired with the remove in the destructor, so each live instance adds exactly one to the
    // install count.
    PMacInstallStringNormalizer();
}

PMacPlatformEncoding::~PMacPlatformEncoding()
{
    PMacRemoveStringNormalizer();
}

int32 PMacPlatformEncoding::ToUnicode(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    return mConverter.ToUTF16(inText, outText);
}

const GBuffer& PMacPlatformEncoding::GetName() const
{
    return mName;
}

int32 PMacPlatformEncoding::FromUnicode(const GBuffer& inUTF16, GBuffer& outText) const
{
    return mConverter.FromUTF16(inUTF16, outText);
}

// The same buffer comes back; it is unchanged when no normaliser is installed.
GBuffer& PMacPlatformEncoding::NormalizeUnicode(GBuffer& ioUTF16, bool inCompatibility) const
{
    // This instance holds one install of the normaliser, so it is in place.
    if (PMacStringNormalizerProc normalize = PMacGetStringNormalizer())
        normalize(ioUTF16, inCompatibility);
    return ioUTF16;
}

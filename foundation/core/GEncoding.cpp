#include "foundation/core/GEncoding.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GUnicodeEncoding.h"

#include <cstring>

namespace {

char sReplacementCharacter = '@';

// The base class's conversions into a byte encoding: this encoding's text into
// UTF-16, then the Unicode encoding's direct step. A failed first step leaves
// the output untouched.
template <class Step>
int32 ThroughUnicode(const GEncoding& inSource, const GBuffer& inText, Step inStep)
{
    const GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    GBuffer utf16;
    const int32 first = inSource.ToUnicode(inText, unicode, utf16);
    if (first == GEncoding::kFailed)
        return first;
    return first | inStep(*unicode, utf16);
}

}  // namespace

GEncoding::~GEncoding() = default;

bool GEncoding::IsValid(const GBuffer& inText) const
{
    GBuffer utf16;
    return GUnicodeEncoding::GetDefault()->ConvertFrom(inText, this, utf16) == kExact;
}

int32 GEncoding::ToMacRoman(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const
{
    return ThroughUnicode(*this, inText, [&](const GUnicodeEncoding& inUnicode, const GBuffer& inUTF16) {
        return inUnicode.ToMacRoman(inUTF16, inTarget, outText);
    });
}

int32 GEncoding::ToASCII(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const
{
    return ThroughUnicode(*this, inText, [&](const GUnicodeEncoding& inUnicode, const GBuffer& inUTF16) {
        return inUnicode.ToASCII(inUTF16, inTarget, outText);
    });
}

int32 GEncoding::ToWinAnsi(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const
{
    return ThroughUnicode(*this, inText, [&](const GUnicodeEncoding& inUnicode, const GBuffer& inUTF16) {
        return inUnicode.ToWinAnsi(inUTF16, inTarget, outText);
    });
}

int32 GEncoding::ToCustomEncoding(const GBuffer& inText, const GCustomEncoding* inTarget,
                                  GBuffer& outText) const
{
    return ThroughUnicode(*this, inText, [&](const GUnicodeEncoding& inUnicode, const GBuffer& inUTF16) {
        return inUnicode.ToCustomEncoding(inUTF16, inTarget, outText);
    });
}

int32 GEncoding::ToPDFDoc(const GBuffer& inText, const GEncoding* inTarget, GBuffer& outText) const
{
    return ThroughUnicode(*this, inText, [&](const GUnicodeEncoding& inUnicode, const GBuffer& inUTF16) {
        return inUnicode.ToPDFDoc(inUTF16, inTarget, outText);
    });
}

bool GEncoding::HasName(const GBuffer& inName) const
{
    return GetName() == inName;
}

void GEncoding::Normalize(GBuffer&) const {}

int32 GEncoding::CStringLength(const char* inText) const
{
    return static_cast<int32>(std::strlen(inText));
}

int32 GEncoding::GetReplacementCharacter()
{
    return static_cast<signed char>(sReplacementCharacter);
}

void GEncoding::SetReplacementCharacter(char inCharacter)
{
    sReplacementCharacter = inCharacter;
}

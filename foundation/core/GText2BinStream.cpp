#include "foundation/core/GText2BinStream.h"

#include "foundation/core/GString.h"
#include "foundation/core/GStringUtilities.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/PMacTextConventions.h"

namespace {

bool IsUTF16(GEncoding* inEncoding)
{
    GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    return inEncoding != nullptr && unicode != nullptr && inEncoding->GetName() == unicode->GetName();
}

}  // namespace

GText2BinStream::GText2BinStream(GOutStream& inTarget, GEncoding* inEncoding)
    : mTarget(&inTarget),
      mOwnsTarget(false),
      mLineEndHasCR(PMacLineEndHasCR()),
      mLineEndHasLF(PMacLineEndHasLF())
{
    SetEncoding(inEncoding, true);
}

GText2BinStream::GText2BinStream(GOutStream* inTarget, GEncoding* inEncoding)
    : mTarget(inTarget),
      mOwnsTarget(true),
      mLineEndHasCR(PMacLineEndHasCR()),
      mLineEndHasLF(PMacLineEndHasLF())
{
    SetEncoding(inEncoding, true);
}

GText2BinStream::~GText2BinStream()
{
    if (mOwnsTarget)
        delete mTarget;
}

int32 GText2BinStream::Write(const GBuffer& data)
{
    return mTarget->Write(data);
}

void GText2BinStream::Flush()
{
    mTarget->Flush();
}

void GText2BinStream::SetEncoding(GEncoding* inEncoding, bool inWriteMark)
{
    mEncoding = inEncoding;
    if (inWriteMark && IsUTF16(inEncoding)) {
        static const uint8 kLowFirst[] = {0xFF, 0xFE};
        static const uint8 kHighFirst[] = {0xFE, 0xFF};
        mTarget->Write(GBuffer(PMacGetTextByteOrder() == 0 ? kLowFirst : kHighFirst, 2));
    }
    mCR = Encode(GString("\r"));
    mLF = Encode(GString("\n"));
}

GBuffer GText2BinStream::Encode(const GString& inText) const
{
    GBuffer bytes;
    if (mEncoding != nullptr)
        inText.ConvertTo(bytes, mEncoding);
    return bytes;
}

void GText2BinStream::WriteString(const GString& inText)
{
    const GBuffer bytes = Encode(inText);
    if (!bytes.IsEmpty())
        mTarget->Write(bytes);
}

void GText2BinStream::WriteCString(const char* inText)
{
    WriteString(GString(inText));
}

void GText2BinStream::WriteQuoted(const GString& inText)
{
    GString quoted(inText);
    GStringUtilities::QuoteString(quoted);
    WriteString(quoted);
}

void GText2BinStream::WriteLineEnd()
{
    if (mLineEndHasCR)
        mTarget->Write(mCR);
    if (mLineEndHasLF)
        mTarget->Write(mLF);
}

#include "foundation/core/GString.h"

#include "foundation/core/GStringEncodings.h"

using GStringEncodings::ASCII;
using GStringEncodings::Unicode;

const GString GString::Empty;

GString::GString() : mEncoding(nullptr) {}

GString::GString(const char* text) : mBytes(text), mEncoding(nullptr)
{
    SetEncoding(ASCII());
}

GString::GString(const char* text, GEncoding* encoding, bool keep)
    : mBytes(text, text ? encoding->CStringLength(text) : 0), mEncoding(nullptr)
{
    SetEncoding(encoding);
    ApplyKeepRule(keep);
}

GString::GString(const char* bytes, int length, GEncoding* encoding, bool keep)
    : mBytes(bytes, length), mEncoding(nullptr)
{
    SetEncoding(encoding);
    ApplyKeepRule(keep);
}

GString::GString(const GBuffer& bytes, GEncoding* encoding, bool keep) : mBytes(bytes), mEncoding(nullptr)
{
    SetEncoding(encoding);
    ApplyKeepRule(keep);
}

GString::GString(const unsigned short* text, bool keep)
    : GString(reinterpret_cast<const char*>(text), Unicode(), keep)
{}

GString::GString(const GString& other) : mBytes(other.mBytes), mEncoding(nullptr)
{
    SetEncoding(other.mEncoding);
}

GString::~GString()
{
    if (mEncoding)
        mEncoding->Release();
}

GString& GString::operator=(const GString& other)
{
    mBytes = other.mBytes;
    SetEncoding(other.mEncoding);
    return *this;
}

void GString::AssignCString(const char* text, GEncoding* encoding, bool keep)
{
    AssignBytes(text, encoding->CStringLength(text), encoding, keep);
}

void GString::AssignBuffer(const GBuffer& bytes, GEncoding* encoding, bool keep)
{
    mBytes = bytes;
    SetEncoding(encoding);
    ApplyKeepRule(keep);
}

void GString::AssignBytes(const void* bytes, int length, GEncoding* encoding, bool keep)
{
    if (bytes == nullptr || length <= 0)
        mBytes.SetLength(0);
    else
        mBytes.SetBytes(bytes, length);
    SetEncoding(encoding);
    ApplyKeepRule(keep);
}

void GString::Clear()
{
    mBytes.SetLength(0);
    SetEncoding(nullptr);
}

bool GString::IsEmpty() const
{
    return mBytes.GetLength() == 0;
}

GBuffer& GString::GetBuffer()
{
    return mBytes;
}

const GBuffer& GString::GetBuffer() const
{
    return mBytes;
}

GEncoding*& GString::GetEncoding()
{
    return mEncoding;
}

GEncoding* GString::GetEncoding() const
{
    return mEncoding;
}

const GBuffer& GString::GetEncodingName() const
{
    static const GBuffer noEncoding("nullptr");
    return mEncoding ? mEncoding->GetName() : noEncoding;
}

int GString::ConvertTo(GBuffer& out, GEncoding* target) const
{
    if (mEncoding == nullptr) {
        out.SetLength(0);
        return 1;
    }
    if (target == mEncoding) {
        out = mBytes;
        return 1;
    }
    const int status = target->ConvertFrom(mBytes, mEncoding, out);
    if (target == Unicode())
        Unicode()->NormalizeUnicode(out);
    return status;
}

GBuffer GString::ToBuffer(GEncoding* target) const
{
    GBuffer out;
    ConvertTo(out, target);
    return out;
}

void GString::MakeUnicode()
{
    if (mEncoding && mEncoding != Unicode()) {
        GBuffer converted;
        mEncoding->ToUnicode(mBytes, Unicode(), converted);
        Unicode()->NormalizeUnicode(converted);
        mBytes.Swap(converted);
    }
    if (mEncoding != Unicode())
        SetEncoding(Unicode());
}

GBuffer GString::ToUnicodeCopy() const
{
    return ToBuffer(Unicode());
}

void GString::SetEncoding(GEncoding* encoding)
{
    if (encoding)
        encoding->AddRef();
    if (mEncoding)
        mEncoding->Release();
    mEncoding = encoding;
}

void GString::ApplyKeepRule(bool keep)
{
    if (keep) {
        mEncoding->Normalize(mBytes);
    } else if (mEncoding != Unicode()) {
        GBuffer converted;
        mEncoding->ToUnicode(mBytes, Unicode(), converted);
        mBytes.Swap(converted);
        SetEncoding(Unicode());
    }
}

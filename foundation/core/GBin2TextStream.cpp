#include "foundation/core/GBin2TextStream.h"

#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/PMacTextConventions.h"

#include <cstring>

namespace {

bool IsMark(const GBuffer& inBytes, uint8 inFirst, uint8 inSecond)
{
    return inBytes.GetLength() == 2 && inBytes.GetData()[0] == inFirst && inBytes.GetData()[1] == inSecond;
}

bool HighByteFirst()
{
    return PMacGetTextByteOrder() == 1;
}

}  // namespace

GBin2TextStream::GBin2TextStream(GBufferedInStream& inSource, GEncoding* inEncoding)
    : mSource(&inSource), mOwnsSource(false)
{
    InitEncoding(inEncoding);
}

GBin2TextStream::GBin2TextStream(GBufferedInStream* inSource, GEncoding* inEncoding)
    : mSource(inSource), mOwnsSource(true)
{
    InitEncoding(inEncoding);
}

GBin2TextStream::~GBin2TextStream()
{
    if (mOwnsSource)
        delete mSource;
}

GInStream* GBin2TextStream::Clone()
{
    return nullptr;
}

int32 GBin2TextStream::Read(GBuffer& out, int32 count)
{
    return mSource->Read(out, count);
}

void GBin2TextStream::Rewind() {}

int32 GBin2TextStream::Unread(int32 count)
{
    return mSource->Unread(count);
}

void GBin2TextStream::Mark()
{
    mSource->Mark();
}

int32 GBin2TextStream::ResetToMark()
{
    return mSource->ResetToMark();
}

void GBin2TextStream::SetEncoding(GEncoding* inEncoding)
{
    if (inEncoding != mEncoding)
        InitEncoding(inEncoding);
}

void GBin2TextStream::InitEncoding(GEncoding* inEncoding)
{
    mSwap = false;
    mWide = false;
    mUnitSize = 1;
    if (inEncoding == nullptr) {
        DetectEncoding();
    } else {
        mEncoding = inEncoding;
        mUnitSize = GString("A").ToBuffer(inEncoding).GetLength() == 2 ? 2 : 1;
        mWide = mUnitSize == 2;
        if (mWide)
            TakeByteOrderMark();
        else if (inEncoding == GUTF8Encoding::GetDefault())
            TakeUTF8Mark();
    }
    BuildTokenSets();
}

void GBin2TextStream::DetectEncoding()
{
    mEncoding = GetSystemEncoding();
    GBuffer start;
    const int32 count = mSource->Read(start, 2);
    if (count < 1)
        return;
    if (IsMark(start, 0xFF, 0xFE) || IsMark(start, 0xFE, 0xFF)) {
        mEncoding = GUnicodeEncoding::GetDefault();
        mUnitSize = 2;
        mWide = true;
        mSwap = IsMark(start, 0xFF, 0xFE) == HighByteFirst();
        return;
    }
    mSource->Unread(count);
    if (TakeUTF8Mark())
        mEncoding = GUTF8Encoding::GetDefault();
}

void GBin2TextStream::TakeByteOrderMark()
{
    GBuffer start;
    const int32 count = mSource->Read(start, 2);
    if (count < 1)
        return;
    if (IsMark(start, 0xFF, 0xFE))
        mSwap = HighByteFirst();
    else if (IsMark(start, 0xFE, 0xFF))
        mSwap = !HighByteFirst();
    else
        mSource->Unread(count);
}

bool GBin2TextStream::TakeUTF8Mark()
{
    GBuffer start;
    const int32 count = mSource->Read(start, 3);
    if (count < 1)
        return false;
    const uint8* bytes = start.GetData();
    if (count == 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return true;
    mSource->Unread(count);
    return false;
}

void GBin2TextStream::BuildTokenSets()
{
    mWhiteSpace = GString(" \t\n\r").ToBuffer(mEncoding);
    mBlanks = GString(" \t").ToBuffer(mEncoding);
    mLineEnds = GString("\n\r").ToBuffer(mEncoding);
    mQuote = GString("\"").ToBuffer(mEncoding);
    mCR = GString("\r").ToBuffer(mEncoding);
    mLF = GString("\n").ToBuffer(mEncoding);
}

GBuffer GBin2TextStream::EncodeSet(const GString& inSet) const
{
    return inSet.ToBuffer(mEncoding);
}

int32 GBin2TextStream::ReadChunk(GBuffer& outChunk, int32 inBytes)
{
    outChunk.SetLength(0);
    const int32 count = mSource->Read(outChunk, inBytes);
    return count < 1 ? 0 : count;
}

int32 GBin2TextStream::UnitCount(const GBuffer& inChunk) const
{
    return inChunk.GetLength() / mUnitSize;
}

uint16 GBin2TextStream::UnitAt(const GBuffer& inBytes, int32 inIndex) const
{
    if (!mWide)
        return inBytes.GetData()[inIndex];
    uint16 unit;
    std::memcpy(&unit, inBytes.GetData() + inIndex * 2, 2);
    return mSwap ? uint16((unit >> 8) | (unit << 8)) : unit;
}

void GBin2TextStream::AppendUnit(GBuffer& ioText, uint16 inUnit) const
{
    if (mWide)
        ioText.AppendUnit(inUnit);
    else
        ioText.AppendByte(uint8(inUnit));
}

void GBin2TextStream::AppendUnits(GBuffer& ioText, const GBuffer& inChunk, int32 inStart, int32 inCount) const
{
    if (!mSwap) {
        ioText.Append(inChunk.GetData() + inStart * mUnitSize, inCount * mUnitSize);
        return;
    }
    for (int32 i = inStart; i < inStart + inCount; ++i)
        AppendUnit(ioText, UnitAt(inChunk, i));
}

bool GBin2TextStream::IsInSet(const GBuffer& inSet, uint16 inUnit) const
{
    // Set units are encoded in the machine's order: never swapped.
    const int32 count = inSet.GetLength() / mUnitSize;
    for (int32 i = 0; i < count; ++i) {
        uint16 unit = inSet.GetData()[i];
        if (mWide)
            std::memcpy(&unit, inSet.GetData() + i * 2, 2);
        if (unit == inUnit)
            return true;
    }
    return false;
}

bool GBin2TextStream::ReadUnit(uint16& outUnit)
{
    GBuffer bytes;
    const int32 count = mSource->Read(bytes, mUnitSize);
    if (count < 1)
        return false;
    if (count < mUnitSize) {
        mSource->Unread(count);
        return false;
    }
    outUnit = UnitAt(bytes, 0);
    return true;
}

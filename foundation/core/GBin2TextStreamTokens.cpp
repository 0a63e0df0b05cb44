#include "foundation/core/GBin2TextStream.h"

#include "foundation/core/GEncoding.h"
#include "foundation/core/GString.h"

namespace {

constexpr int32 kSkipChunkUnits = 20;
constexpr int32 kTokenChunkUnits = 256;

}  // namespace

int32 GBin2TextStream::SkipWhiteSpace(bool inWithLineEnds)
{
    return SkipSet(inWithLineEnds ? mWhiteSpace : mBlanks);
}

int32 GBin2TextStream::SkipChars(const GString& inSet)
{
    return SkipSet(EncodeSet(inSet));
}

int32 GBin2TextStream::SkipSet(const GBuffer& inSet)
{
    int32 skipped = 0;
    GBuffer chunk;
    while (true) {
        const int32 bytes = ReadChunk(chunk, kSkipChunkUnits * mUnitSize);
        if (bytes == 0)
            return skipped;
        const int32 units = UnitCount(chunk);
        for (int32 i = 0; i < units; ++i) {
            if (!IsInSet(inSet, UnitAt(chunk, i))) {
                mSource->Unread(bytes - i * mUnitSize);
                return skipped + i;
            }
        }
        skipped += units;
    }
}

bool GBin2TextStream::ReadUntil(const GBuffer& inSet, GString& out)
{
    GBuffer text;
    bool foundData = false;
    GBuffer chunk;
    bool delimiterFound = false;
    while (!delimiterFound) {
        const int32 bytes = ReadChunk(chunk, kTokenChunkUnits * mUnitSize);
        if (bytes == 0)
            break;
        foundData = true;
        const int32 units = UnitCount(chunk);
        int32 end = 0;
        while (end < units && !IsInSet(inSet, UnitAt(chunk, end)))
            ++end;
        if (end < units) {
            mSource->Unread(bytes - end * mUnitSize);
            delimiterFound = true;
        }
        AppendUnits(text, chunk, 0, end);
    }
    if (mEncoding != nullptr && mEncoding->IsValid(text))
        out.AssignBuffer(text, mEncoding, GString::kKeepEncoding);
    else
        out.Clear();
    return foundData;
}

bool GBin2TextStream::ReadUntilChars(const GString& inSet, GString& out)
{
    return ReadUntil(EncodeSet(inSet), out);
}

bool GBin2TextStream::ReadWord(GString& out)
{
    SkipWhiteSpace(true);
    return ReadUntil(mWhiteSpace, out);
}

bool GBin2TextStream::ReadLine(GString& out)
{
    const bool found = ReadUntil(mLineEnds, out);
    uint16 unit;
    if (!ReadUnit(unit))
        return found;
    if (IsInSet(mCR, unit)) {
        uint16 next;
        if (ReadUnit(next) && !IsInSet(mLF, next))
            mSource->Unread(mUnitSize);
        return true;
    }
    return found;
}

int32 GBin2TextStream::ReadChars(int32 inCount, GString& out)
{
    if (inCount < 1)
        return 0;
    GBuffer chunk;
    const int32 bytes = mSource->Read(chunk, inCount * mUnitSize);
    if (bytes < 1)
        return -1;
    const int32 units = UnitCount(chunk);
    GBuffer text;
    AppendUnits(text, chunk, 0, units);
    out.AssignBuffer(text, mEncoding, GString::kKeepEncoding);
    return units;
}

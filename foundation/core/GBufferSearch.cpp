#include "foundation/core/GBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

uint16 UnitAt(const uint8* inData, int32 inUnit)
{
    uint16 unit;
    std::memcpy(&unit, inData + 2 * size_t(inUnit), sizeof unit);
    return unit;
}

bool ContainsUnit(const uint16* inUnits, int32 inCount, uint16 inUnit)
{
    return std::find(inUnits, inUnits + inCount, inUnit) != inUnits + inCount;
}

struct ByteSet {
    bool members[256] = {};

    ByteSet(const void* inBytes, int32 inCount)
    {
        const auto* bytes = static_cast<const uint8*>(inBytes);
        for (int32 i = 0; i < inCount; ++i)
            members[bytes[i]] = true;
    }
};

int32 ClampStart(int32 inStart)
{
    return std::max(inStart, 0);
}

}  // namespace

int32 GBuffer::Find(const GBuffer& inWhat, int32 inStart, bool inWide) const
{
    const int32 whatLength = inWhat.mLength;
    if (whatLength == 0)
        return 0;
    if (mLength < whatLength)
        return -1;
    const int32 start = ClampStart(inStart);
    if (!inWide) {
        if (start > mLength - whatLength)
            return -1;
        const void* hit = memmem(mData + start, size_t(mLength - start), inWhat.mData, size_t(whatLength));
        return hit == nullptr ? -1 : int32(static_cast<const uint8*>(hit) - mData);
    }
    const int32 lastUnit = (mLength - whatLength) / 2;
    const uint8* end = mData + 2 * size_t(lastUnit) + size_t(whatLength);
    for (int32 unit = start; unit <= lastUnit;) {
        const uint8* from = mData + 2 * size_t(unit);
        const void* hit = memmem(from, size_t(end - from), inWhat.mData, size_t(whatLength));
        if (hit == nullptr)
            return -1;
        const auto offset = int32(static_cast<const uint8*>(hit) - mData);
        if (offset % 2 == 0)
            return offset / 2;
        unit = offset / 2 + 1;  // a match across two units does not count
    }
    return -1;
}

int32 GBuffer::FindChar(uint8 inByte, int32 inStart) const
{
    const int32 start = ClampStart(inStart);
    if (start >= mLength)
        return -1;
    const void* hit = std::memchr(mData + start, inByte, size_t(mLength - start));
    return hit == nullptr ? -1 : int32(static_cast<const uint8*>(hit) - mData);
}

int32 GBuffer::FindUnit(uint16 inUnit, int32 inStart) const
{
    const int32 units = mLength / 2;
    for (int32 i = ClampStart(inStart); i < units; ++i) {
        if (UnitAt(mData, i) == inUnit)
            return i;
    }
    return -1;
}

int32 GBuffer::FindFirstOf(const void* inBytes, int32 inCount, int32 inStart) const
{
    if (inCount <= 0)
        return -1;
    const ByteSet set(inBytes, inCount);
    for (int32 i = ClampStart(inStart); i < mLength; ++i) {
        if (set.members[mData[i]])
            return i;
    }
    return -1;
}

int32 GBuffer::FindFirstOfUnits(const uint16* inUnits, int32 inCount, int32 inStart) const
{
    if (inCount <= 0)
        return -1;
    const int32 units = mLength / 2;
    for (int32 i = ClampStart(inStart); i < units; ++i) {
        if (ContainsUnit(inUnits, inCount, UnitAt(mData, i)))
            return i;
    }
    return -1;
}

int32 GBuffer::FindFirstNotOf(const void* inBytes, int32 inCount, int32 inStart) const
{
    if (inCount <= 0)
        return inStart >= 0 && inStart < mLength ? inStart : -1;
    const ByteSet set(inBytes, inCount);
    for (int32 i = ClampStart(inStart); i < mLength; ++i) {
        if (!set.members[mData[i]])
            return i;
    }
    return -1;
}

int32 GBuffer::FindFirstNotOfUnits(const uint16* inUnits, int32 inCount, int32 inStart) const
{
    const int32 units = mLength / 2;
    if (inCount <= 0)
        return inStart >= 0 && inStart < units ? inStart : -1;
    for (int32 i = ClampStart(inStart); i < units; ++i) {
        if (!ContainsUnit(inUnits, inCount, UnitAt(mData, i)))
            return i;
    }
    return -1;
}

int32 GBuffer::FindLastChar(uint8 inByte, int32 inMaxIndex) const
{
    const int32 last = std::min(inMaxIndex, mLength - 1);
    if (last < 0)
        return -1;
    const void* hit = memrchr(mData, inByte, size_t(last) + 1);
    return hit == nullptr ? -1 : int32(static_cast<const uint8*>(hit) - mData);
}

int32 GBuffer::FindLastUnit(uint16 inUnit, int32 inMaxIndex) const
{
    for (int32 i = std::min(inMaxIndex, mLength / 2 - 1); i >= 0; --i) {
        if (UnitAt(mData, i) == inUnit)
            return i;
    }
    return -1;
}

void GBuffer::GetRange(GBuffer& outRange, int32 inPosition, int32 inCount) const
{
    if (inPosition < 0 || inPosition > mLength) {
        outRange.mLength = 0;
        return;
    }
    const int32 rest = mLength - inPosition;
    const int32 count = (inCount < 0 || inCount > rest) ? rest : inCount;
    outRange.CopyBytes(mData + inPosition, count, count);
}

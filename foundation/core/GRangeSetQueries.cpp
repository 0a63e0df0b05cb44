#include "foundation/core/GRangeSet.h"

#include <algorithm>

int32 GRangeSet::GetRangeCount() const
{
    return mStarts.GetCount();
}

void GRangeSet::GetRange(int32 index, GRangeBound& start, GRangeBound& end) const
{
    if (index < 0 || index >= GetRangeCount())
        return;
    start = mStarts[index];
    end = mEnds[index];
}

void GRangeSet::GetRun(int32 index, int32& start, int32& length) const
{
    if (index < 0 || index >= GetRangeCount())
        return;
    start = mStarts[index].value;
    length = static_cast<int32>(int64(mEnds[index].value) - start + 1);
}

bool GRangeSet::FindRange(int32 value, bool fromEnd, int32& index) const
{
    const int32 count = GetRangeCount();
    for (int32 i = 0; i < count; ++i) {
        if (mStarts[i].fromEnd == fromEnd && mStarts[i].value > value) {
            index = i;
            return false;
        }
        if (mEnds[i].fromEnd == fromEnd && mEnds[i].value >= value) {
            index = i;
            return true;
        }
    }
    index = count;
    return false;
}

bool GRangeSet::Contains(int32 value) const
{
    if (mAll)
        return true;
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        if (mStarts[i].value <= value && value <= mEnds[i].value)
            return true;
    }
    return false;
}

int GRangeSet::CompareRange(int32 lo, int32 hi) const
{
    if (mAll)
        return 0;
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        const int32 start = mStarts[i].value;
        const int32 end = mEnds[i].value;
        if (start == lo && end == hi)
            return 1;
        if (start <= lo && end >= hi)
            return 0;
    }
    return 2;
}

int32 GRangeSet::Count() const
{
    if (mAll)
        return 2147483647;
    // Open and from-end bounds count by their raw values; the sum wraps in 32 bits.
    uint32 total = 0;
    for (int32 i = 0; i < GetRangeCount(); ++i)
        total += uint32(mEnds[i].value) - uint32(mStarts[i].value) + 1u;
    return static_cast<int32>(total);
}

void GRangeSet::GetBounds(int32& min, int32& max) const
{
    if (GetRangeCount() == 0) {
        min = -1;
        max = -1;
        return;
    }
    min = mStarts[0].value;
    max = mEnds[0].value;
    for (int32 i = 1; i < GetRangeCount(); ++i) {
        min = std::min(min, mStarts[i].value);
        max = std::max(max, mEnds[i].value);
    }
}

int32 GRangeSet::Next(int32 value) const
{
    if (mAll)
        return value + 1;
    const int32 count = GetRangeCount();
    int32 last = -1;
    for (int32 i = 0; i < count; ++i) {
        if (mStarts[i].value <= value)
            last = i;
    }
    if (last < 0)
        return count > 0 ? mStarts[0].value : value;
    if (value < mEnds[last].value)
        return value + 1;
    return last + 1 < count ? mStarts[last + 1].value : value;
}

int32 GRangeSet::Previous(int32 value) const
{
    if (mAll)
        return value - 1;
    const int32 count = GetRangeCount();
    if (count == 0)
        return value;
    for (int32 i = 0; i < count; ++i) {
        if (mEnds[i].value >= value) {
            if (mStarts[i].value < value)
                return value - 1;
            return i > 0 ? mEnds[i - 1].value : value;
        }
    }
    return mEnds[count - 1].value;
}

bool GRangeSet::HasFromEndBounds() const
{
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        if (mStarts[i].fromEnd || mEnds[i].fromEnd)
            return true;
    }
    return false;
}

bool GRangeSet::IsSorted() const
{
    if (mAll)
        return true;
    if (mStarts.GetCount() != mEnds.GetCount())
        return false;
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        const GRangeBound& start = mStarts[i];
        if (start.fromEnd == mEnds[i].fromEnd && mEnds[i].value < start.value)
            return false;
        if (i > 0 && start.fromEnd == mEnds[i - 1].fromEnd && start.value <= mEnds[i - 1].value)
            return false;
    }
    return true;
}

bool GRangeSet::operator==(const GRangeSet& other) const
{
    if (mAll != other.mAll || GetRangeCount() != other.GetRangeCount())
        return false;
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        if (!(mStarts[i] == other.mStarts[i]) || !(mEnds[i] == other.mEnds[i]))
            return false;
    }
    return true;
}

int GRangeSet::CompareTo(const GRangeSet& other) const
{
    if (other.HasFromEndBounds())
        return 2;
    if (GetRangeCount() == 0)
        return other.GetRangeCount() == 0 ? 1 : 0;
    if (HasFromEndBounds())
        return 2;
    if (other.mAll)
        return 0;
    if (other.GetRangeCount() == 0)
        return 2;
    bool allExact = true;
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        const int32 start = mStarts[i].value;
        const int32 end = mEnds[i].value;
        bool matched = false;
        for (int32 k = 0; k < other.GetRangeCount() && !matched; ++k) {
            const int32 otherStart = other.mStarts[k].value;
            const int32 otherEnd = other.mEnds[k].value;
            if (otherStart <= start && otherEnd >= end) {
                matched = true;
                allExact = allExact && otherStart == start && otherEnd == end;
            }
        }
        if (!matched)
            return 2;
    }
    return allExact && GetRangeCount() >= other.GetRangeCount() ? 1 : 0;
}

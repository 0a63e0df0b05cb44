#include "foundation/core/GRangeSet.h"

#include <algorithm>
#include <utility>

namespace {

bool SameKind(const GRangeBound& a, const GRangeBound& b)
{
    return a.fromEnd == b.fromEnd;
}

// Whether the range ending at end and the one starting at start touch.
bool Adjacent(const GRangeBound& end, const GRangeBound& start)
{
    return SameKind(end, start) && int64(end.value) + 1 == int64(start.value);
}

}  // namespace

const GRangeSet GRangeSet::Empty;

GRangeSet::GRangeSet(const GRangeSet& other) : mAll(other.mAll)
{
    CopyRangesFrom(other);
}

GRangeSet& GRangeSet::operator=(const GRangeSet& other)
{
    if (this != &other) {
        RemoveRanges(0, GetRangeCount());
        mAll = other.mAll;
        CopyRangesFrom(other);
    }
    return *this;
}

void GRangeSet::CopyRangesFrom(const GRangeSet& other)
{
    for (int32 i = 0; i < other.GetRangeCount(); ++i)
        InsertRange(GetRangeCount(), other.mStarts[i], other.mEnds[i]);
}

GRangeSet::GRangeSet(const GRangeSet& a, const GRangeSet& b)
{
    int32 cursor = 0;
    for (int32 i = 0; i < a.GetRangeCount(); ++i) {
        const int32 aStart = a.mStarts[i].value;
        const int32 aEnd = a.mEnds[i].value;
        for (; cursor < b.GetRangeCount(); ++cursor) {
            if (b.mStarts[cursor].value > aEnd)
                break;
            const int32 lo = std::max(aStart, b.mStarts[cursor].value);
            const int32 hi = std::min(aEnd, b.mEnds[cursor].value);
            if (lo <= hi)
                AddRange(lo, hi);
        }
        // A range of b may reach into the next range of a.
        cursor = std::max(0, cursor - 1);
    }
}

void GRangeSet::Clear()
{
    RemoveRanges(0, GetRangeCount());
    mAll = false;
}

void GRangeSet::SetAll()
{
    RemoveRanges(0, GetRangeCount());
    mAll = true;
}

GRangeSet::Location GRangeSet::Locate(const GRangeBound& bound) const
{
    const int32 count = GetRangeCount();
    for (int32 i = 0; i < count; ++i) {
        if (!OfKind(i, bound.fromEnd))
            continue;
        if (mStarts[i].value > bound.value)
            return {i, false};
        if (mEnds[i].value >= bound.value)
            return {i, true};
    }
    return {count, false};
}

bool GRangeSet::OfKind(int32 index, bool fromEnd) const
{
    return mStarts[index].fromEnd == fromEnd && mEnds[index].fromEnd == fromEnd;
}

int32 GRangeSet::NextOfKind(int32 index, bool fromEnd) const
{
    for (int32 i = index + 1; i < GetRangeCount(); ++i) {
        if (OfKind(i, fromEnd))
            return i;
    }
    return GetRangeCount();
}

int32 GRangeSet::PreviousOfKind(int32 index, bool fromEnd) const
{
    for (int32 i = index - 1; i >= 0; --i) {
        if (OfKind(i, fromEnd))
            return i;
    }
    return -1;
}

void GRangeSet::InsertRange(int32 index, const GRangeBound& start, const GRangeBound& end)
{
    mStarts.Insert(index, start);
    mEnds.Insert(index, end);
}

int GRangeSet::AddRange(int32 lo, bool loFromEnd, int32 hi, bool hiFromEnd)
{
    if (mAll)
        return kUnchanged;
    GRangeBound low{lo, loFromEnd};
    GRangeBound high{hi, hiFromEnd};
    if (low.value > high.value)
        std::swap(low, high);
    if (!SameKind(low, high))
        return AddMixedRange(low, high);
    // Ranges of the other kind, and those with bounds of both kinds, lie between the ranges of
    // this kind in the lists: only ranges of this kind are found, absorbed and joined.
    const bool kind = low.fromEnd;
    const Location first = Locate(low);
    const Location last = Locate(high);
    if (first.inside && last.inside && first.index == last.index)
        return kUnchanged;
    const int32 h = first.index;
    const GRangeBound start = first.inside ? mStarts[h] : low;
    const GRangeBound end = last.inside ? mEnds[last.index] : high;
    const int32 stop = last.inside ? last.index + 1 : last.index;
    const bool absorbed = RemoveRangesOfKind(h, stop, kind) > 0;
    InsertRange(h, start, end);
    JoinRanges(h, NextOfKind(h, kind));
    JoinRanges(PreviousOfKind(h, kind), h);
    return absorbed ? kMerged : kAdded;
}

int GRangeSet::AddMixedRange(const GRangeBound& low, const GRangeBound& high)
{
    // Where a range from a plain bound to one counted from the end begins and ends among the
    // others is known only with the total: it stays a range of its own until it is resolved.
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        if (mStarts[i] == low && mEnds[i] == high)
            return kUnchanged;
    }
    InsertRange(GetRangeCount(), low, high);
    return kAdded;
}

int32 GRangeSet::RemoveRangesOfKind(int32 from, int32 stop, bool fromEnd)
{
    int32 removed = 0;
    for (int32 i = std::min(stop, GetRangeCount()) - 1; i >= from; --i) {
        if (OfKind(i, fromEnd)) {
            RemoveRanges(i, 1);
            ++removed;
        }
    }
    return removed;
}

int GRangeSet::AddRange(int32 lo, int32 hi)
{
    return AddRange(lo, false, hi, false);
}

int GRangeSet::AddValue(int32 value)
{
    return AddRange(value, false, value, false);
}

int GRangeSet::AddValueFromEnd(int32 value)
{
    return AddRange(value, true, value, true);
}

int GRangeSet::AddRun(int32 start, int32 length)
{
    if (mAll || length == 0)
        return kUnchanged;
    if (length > 0)
        return AddRange(start, static_cast<int32>(int64(start) + length - 1));
    return AddRange(static_cast<int32>(int64(start) + length + 1), start);
}

int GRangeSet::AddValues(const GTable<int32>& values)
{
    if (mAll)
        return kUnchanged;
    int status = kUnchanged;
    for (int32 i = 0; i < values.GetCount(); ++i)
        status |= AddValue(values[i]);
    return status;
}

int GRangeSet::AddSet(const GRangeSet& other)
{
    if (mAll)
        return kUnchanged;
    int status = kUnchanged;
    for (int32 i = 0; i < other.GetRangeCount(); ++i) {
        const GRangeBound& start = other.mStarts[i];
        const GRangeBound& end = other.mEnds[i];
        status |= AddRange(start.value, start.fromEnd, end.value, end.fromEnd);
    }
    return status;
}

void GRangeSet::RemoveRanges(int32 index, int32 count)
{
    if (index < 0 || index >= GetRangeCount())
        return;
    count = std::min(count, GetRangeCount() - index);
    for (int32 i = 0; i < count; ++i) {
        mStarts.RemoveAt(index);
        mEnds.RemoveAt(index);
    }
}

void GRangeSet::JoinRanges(int32 index, int32 next)
{
    if (index < 0 || next >= GetRangeCount() || index >= GetRangeCount()
        || !Adjacent(mEnds[index], mStarts[next]))
        return;
    mEnds[index] = mEnds[next];
    RemoveRanges(next, 1);
}

void GRangeSet::ResolveFromEnd(int32 total)
{
    if (!HasFromEndBounds())
        return;
    // An open bound stays open: "R2-" runs from the second last item onwards.
    auto resolve = [total](const GRangeBound& bound) {
        if (!bound.fromEnd || bound.value == kOpenStart || bound.value == kOpenEnd)
            return bound.value;
        return static_cast<int32>(int64(total) - bound.value + 1);
    };
    GRangeSet resolved;
    for (int32 i = 0; i < GetRangeCount(); ++i)
        resolved.AddRange(resolve(mStarts[i]), resolve(mEnds[i]));
    Clear();
    AddSet(resolved);
}

void GRangeSet::Offset(int32 delta)
{
    auto shift = [delta](GRangeBound& bound) {
        if (!bound.fromEnd && bound.value != kOpenStart && bound.value != kOpenEnd)
            bound.value = static_cast<int32>(uint32(bound.value) + uint32(delta));
    };
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        shift(mStarts[i]);
        shift(mEnds[i]);
    }
}

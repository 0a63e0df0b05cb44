#pragma once

#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

class GBuffer;
class GString;

// One bound of a range. A bound counted from the end has 1 for the last item.
struct GRangeBound {
    int32 value;
    bool fromEnd;

    bool operator==(const GRangeBound& other) const
    {
        return value == other.value && fromEnd == other.fromEnd;
    }
};

// A set of 32-bit integers held as sorted closed ranges, read and written in the
// compact form "1-3,5,R2" ("R2": the second item from the end).
class GRangeSet {
public:
    static constexpr int32 kOpenStart = -2147483647;
    static constexpr int32 kOpenEnd = 2147483646;

    // Status of the adding operations (forms adding several ranges or them together).
    enum AddStatus { kUnchanged = 0, kAdded = 1, kMerged = 3 };
    // Results of Parse.
    enum ParseResult { kParsed = 0, kBadCharacter = 1, kSyntaxError = 2 };

    static const GRangeSet Empty;

    GRangeSet() = default;
    // Parses the text; a bad text leaves whatever was read before the error.
    explicit GRangeSet(const char* text);
    explicit GRangeSet(const GString& text);
    GRangeSet(const GRangeSet& other);
    GRangeSet& operator=(const GRangeSet& other);
    // The values in both sets.
    GRangeSet(const GRangeSet& a, const GRangeSet& b);
    ~GRangeSet() = default;

    int Parse(const GBuffer& text);
    // The text is converted to ASCII first.
    int Parse(const GString& text);
    void Clear();
    void SetAll();
    bool IsAll() const { return mAll; }

    int AddRange(int32 lo, bool loFromEnd, int32 hi, bool hiFromEnd);
    int AddRange(int32 lo, int32 hi);
    int AddValue(int32 value);
    int AddValueFromEnd(int32 value);
    // A positive length runs forward from start, a negative one backward.
    int AddRun(int32 start, int32 length);
    int AddValues(const GTable<int32>& values);
    int AddSet(const GRangeSet& other);

    int32 GetRangeCount() const;
    // Out-of-range indexes leave the outputs untouched.
    void GetRange(int32 index, GRangeBound& start, GRangeBound& end) const;
    void GetRun(int32 index, int32& start, int32& length) const;
    bool FindRange(int32 value, bool fromEnd, int32& index) const;
    bool Contains(int32 value) const;
    // 1 when a range equals [lo, hi], 0 when one contains it, 2 otherwise.
    int CompareRange(int32 lo, int32 hi) const;
    int32 Count() const;
    void GetBounds(int32& min, int32& max) const;
    // The nearest member after / before value, or value itself when there is none.
    int32 Next(int32 value) const;
    int32 Previous(int32 value) const;
    bool HasFromEndBounds() const;
    bool IsSorted() const;
    bool operator==(const GRangeSet& other) const;
    bool operator!=(const GRangeSet& other) const { return !(*this == other); }
    // 1 equal, 0 contained in other but not equal, 2 not contained or not comparable.
    int CompareTo(const GRangeSet& other) const;

    // Turns bounds counted from the end of total items into plain values.
    void ResolveFromEnd(int32 total);
    // Adds delta to every plain bound that is not open; does not re-sort.
    void Offset(int32 delta);
    void Format(GString& out, int32 offset, const GString& itemSeparator,
                const GString& rangeSeparator) const;
    // Format, or only the overall span when there are more than maxRanges ranges.
    void FormatSummary(GString& out, int32 maxRanges, const GString& spanSeparator, int32 offset,
                       const GString& itemSeparator, const GString& rangeSeparator) const;

    // Indexes and counts beyond the ranges are cut to them.
    void RemoveRanges(int32 index, int32 count);
    // Merges range next into range index when they are adjacent and of the same kind.
    void JoinRanges(int32 index, int32 next);
    // Number of decimal digits at position; value receives their number.
    int32 ReadNumber(const GBuffer& text, int32 position, int32& value) const;

private:
    struct Location {
        int32 index;
        bool inside;
    };

    // Where the bound lies among the ranges whose two bounds are of its kind.
    Location Locate(const GRangeBound& bound) const;
    // Whether both bounds of the range at index are of the kind.
    bool OfKind(int32 index, bool fromEnd) const;
    // The next range of the kind after index (or the count), the one before it (or -1).
    int32 NextOfKind(int32 index, bool fromEnd) const;
    int32 PreviousOfKind(int32 index, bool fromEnd) const;
    // Removes the ranges of the kind among those from index from up to stop; returns how many.
    int32 RemoveRangesOfKind(int32 from, int32 stop, bool fromEnd);
    int AddMixedRange(const GRangeBound& low, const GRangeBound& high);
    void InsertRange(int32 index, const GRangeBound& start, const GRangeBound& end);
    void AppendBound(GString& out, const GRangeBound& bound, int32 offset) const;
    void CopyRangesFrom(const GRangeSet& other);

    bool mAll = false;
    GTable<GRangeBound> mStarts;
    GTable<GRangeBound> mEnds;
};

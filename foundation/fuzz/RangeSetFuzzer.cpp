// libFuzzer target: range-set texts ("1-3,5,R2"). Each input is parsed, and the set it gives is
// queried, added to, formatted, shifted, intersected and resolved against a total taken from its text, so
// that every operation meets the lists the parser builds. Once resolved the set holds plain bounds
// only, which adding keeps sorted.

#include "foundation/core/GBuffer.h"
#include "foundation/core/GRangeSet.h"
#include "foundation/core/GString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

void Query(const GRangeSet& inSet, int32 inValue)
{
    int32 min = 0;
    int32 max = 0;
    inSet.GetBounds(min, max);
    inSet.Next(inValue);
    inSet.Previous(inValue);
    inSet.Contains(inValue);
    inSet.Count();
    inSet.CompareRange(min, max);
    int32 index = 0;
    inSet.FindRange(inValue, false, index);
    inSet.FindRange(inValue, true, index);
    GString text;
    inSet.Format(text, inValue % 10, GString(","), GString("-"));
    inSet.FormatSummary(text, 2, GString(".."), 0, GString(","), GString("-"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    GRangeSet set;
    set.Parse(GBuffer(inData, static_cast<int32>(inSize)));
    const int32 value = inSize > 0 ? static_cast<int32>(inData[0]) - 64 : 0;
    Query(set, value);

    GRangeSet copy(set);
    Check(copy == set);
    // The second half again, as a set of its own added to the first.
    GRangeSet other;
    other.Parse(GBuffer(inData + inSize / 2, static_cast<int32>(inSize - inSize / 2)));
    copy.AddSet(other);
    GRangeSet both(set, copy);
    Query(both, value);
    set.CompareTo(copy);

    copy.ResolveFromEnd(value * 1000);
    Check(!copy.HasFromEndBounds());
    Check(copy.IsSorted());
    copy.Offset(value);
    Query(copy, value);
    return 0;
}

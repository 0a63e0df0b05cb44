#pragma once

#include "foundation/core/GRangeSet.h"

#include <string>

namespace rangesettest {

// The ranges as text: "[1,3][R2,R2][-,-]" with '-' for open bounds.
inline std::string Describe(const GRangeSet& set)
{
    if (set.IsAll())
        return "all";
    std::string text;
    auto bound = [](const GRangeBound& b) {
        if (b.value == GRangeSet::kOpenStart || b.value == GRangeSet::kOpenEnd)
            return std::string("-");
        return std::string(b.fromEnd ? "R" : "") + std::to_string(b.value);
    };
    for (int32 i = 0; i < set.GetRangeCount(); ++i) {
        GRangeBound start{0, false};
        GRangeBound end{0, false};
        set.GetRange(i, start, end);
        text += "[" + bound(start) + "," + bound(end) + "]";
    }
    return text;
}

// A set from plain ranges given as pairs.
inline GRangeSet Ranges(std::initializer_list<std::pair<int32, int32>> ranges)
{
    GRangeSet set;
    for (const auto& range : ranges)
        set.AddRange(range.first, range.second);
    return set;
}

}  // namespace rangesettest

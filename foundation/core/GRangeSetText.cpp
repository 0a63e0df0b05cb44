#include "foundation/core/GRangeSet.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"

GRangeSet::GRangeSet(const GString& text)
{
    Parse(text);
}

int GRangeSet::Parse(const GString& text)
{
    GBuffer ascii;
    text.ConvertTo(ascii, GASCIIEncoding::GetDefault());
    return Parse(ascii);
}

void GRangeSet::AppendBound(GString& out, const GRangeBound& bound, int32 offset) const
{
    if (bound.fromEnd)
        out.Append(GString("R"));
    out.Append(GString(static_cast<int>(int64(offset) + bound.value)));
}

void GRangeSet::Format(GString& out, int32 offset, const GString& itemSeparator,
                       const GString& rangeSeparator) const
{
    out.Clear();
    for (int32 i = 0; i < GetRangeCount(); ++i) {
        const GRangeBound& start = mStarts[i];
        const GRangeBound& end = mEnds[i];
        if (i > 0)
            out.Append(itemSeparator);
        if (start.value != kOpenStart)
            AppendBound(out, start, offset);
        if (end.value != start.value || end.fromEnd != start.fromEnd) {
            out.Append(rangeSeparator);
            if (end.value != kOpenEnd)
                AppendBound(out, end, offset);
        }
    }
}

void GRangeSet::FormatSummary(GString& out, int32 maxRanges, const GString& spanSeparator, int32 offset,
                              const GString& itemSeparator, const GString& rangeSeparator) const
{
    const int32 count = GetRangeCount();
    // A set without ranges has no span to show, whatever the limit.
    if (maxRanges >= count || count == 0) {
        Format(out, offset, itemSeparator, rangeSeparator);
        return;
    }
    out.Clear();
    const GRangeBound& start = mStarts[0];
    const GRangeBound& end = mEnds[count - 1];
    if (start.value != kOpenStart)
        AppendBound(out, start, offset);
    if (end.value != start.value || end.fromEnd != start.fromEnd) {
        out.Append(spanSeparator);
        if (end.value != kOpenEnd)
            AppendBound(out, end, offset);
    }
}

#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GStringUtilities.h"
#include "foundation/core/GUnitText.h"

using namespace GUnitText;

namespace GStringUtilities {

namespace {

constexpr uint16 kDoubleQuote = 0x22;

// Stores units [start, end) in text, or clears it when nothing is left.
void KeepUnits(GString& text, const GBuffer& units, int32 start, int32 end)
{
    if (end <= start)
        text.Clear();
    else
        StoreUnits(text, UnitRange(units, start, end - start));
}

// Runs a change made on UTF-16 units over the text.
void ChangeUnits(GString& text, void (*change)(GBuffer&))
{
    GBuffer units = UnitsOf(text);
    change(units);
    StoreUnits(text, units);
}

}  // namespace

void TrimLeft(GString& text)
{
    const GBuffer units = UnitsOf(text);
    const int32 count = UnitCount(units);
    int32 start = 0;
    while (start < count && IsWhiteSpace(UnitAt(units, start)))
        ++start;
    KeepUnits(text, units, start, count);
}

void TrimRight(GString& text)
{
    const GBuffer units = UnitsOf(text);
    int32 end = UnitCount(units);
    while (end > 0 && IsWhiteSpace(UnitAt(units, end - 1)))
        --end;
    KeepUnits(text, units, 0, end);
}

void EscapeString(GString& text)
{
    ChangeUnits(text, GEscapeUnits);
}

void QuoteString(GString& text)
{
    GBuffer units = UnitsOf(text);
    GEscapeUnits(units);
    GBuffer quoted;
    quoted.AppendUnit(kDoubleQuote);
    quoted += units;
    quoted.AppendUnit(kDoubleQuote);
    StoreUnits(text, quoted);
}

void UnescapeString(GString& text)
{
    ChangeUnits(text, GUnescapeUnits);
}

void ReplaceLineEnds(GString& text)
{
    ChangeUnits(text, GReplaceLineEndsUnits);
}

}  // namespace GStringUtilities

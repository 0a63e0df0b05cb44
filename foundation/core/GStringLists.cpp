#include "foundation/core/GStringUtilities.h"
#include "foundation/core/GUnitText.h"

using namespace GUnitText;

namespace GStringUtilities {

namespace {

void AppendPiece(GTable<GString>& out, const GBuffer& units, int32 start, int32 end, bool keepEmpty)
{
    if (!keepEmpty && end == start)
        return;
    GString piece;
    StoreUnits(piece, UnitRange(units, start, end - start));
    out.Append(piece);
}

}  // namespace

void SplitString(const GString& text, const GString& separator, GTable<GString>& out, bool keepEmpty)
{
    out.RemoveAll();
    if (!keepEmpty && text.IsEmpty())
        return;
    const GBuffer units = UnitsOf(text);
    const GBuffer separatorUnits = UnitsOf(separator);
    const int32 separatorLength = UnitCount(separatorUnits);
    int32 pieceStart = 0;
    if (separatorLength > 0) {
        for (int32 match = units.Find(separatorUnits, 0, true); match >= 0;
             match = units.Find(separatorUnits, pieceStart, true)) {
            AppendPiece(out, units, pieceStart, match, keepEmpty);
            pieceStart = match + separatorLength;
        }
    }
    AppendPiece(out, units, pieceStart, UnitCount(units), keepEmpty);
}

void JoinStrings(const GTable<GString>& parts, const GString& separator, GString& out)
{
    out.Clear();
    for (int32 i = 0; i < parts.GetCount(); ++i) {
        if (i > 0)
            out.Append(separator);
        out.Append(parts[i]);
    }
}

void ReplaceStrings(GString& text, const GTable<GStringPair>& pairs)
{
    GBuffer units = UnitsOf(text);
    for (const GStringPair& pair : pairs) {
        const GBuffer search = UnitsOf(pair.search);
        const GBuffer replacement = UnitsOf(pair.replacement);
        if (search.IsEmpty())
            continue;
        for (int32 match = units.Find(search, 0, true); match >= 0;
             match = units.Find(search, match + UnitCount(replacement), true)) {
            units.Replace(2 * match, search.GetLength(), replacement);
        }
    }
    StoreUnits(text, units);
}

}  // namespace GStringUtilities

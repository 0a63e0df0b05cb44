#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GMacRomanEncoding.h"
#include "foundation/core/GPDFDocEncoding.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/core/GStringUtilities.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnitText.h"
#include "foundation/core/GWinAnsiEncoding.h"
#include "foundation/core/PMacTextConventions.h"

using namespace GUnitText;

namespace GStringUtilities {

namespace {

constexpr int32 kLowByteFirst = 0;

void AddCandidate(GTable<GEncoding*>& list, GEncoding* encoding)
{
    if (encoding)
        list.Append(encoding);
}

// ASCII, WinAnsi, Mac Roman, the system encoding, PDFDoc, Shift-JIS, UTF-16.
GTable<GEncoding*> DefaultCandidates()
{
    GTable<GEncoding*> list;
    const bool platform = GPlatformEncodingFactory::GetFactory() != nullptr;
    AddCandidate(list, GASCIIEncoding::GetDefault());
    AddCandidate(list, GWinAnsiEncoding::GetDefault());
    AddCandidate(list, GMacRomanEncoding::GetDefault());
    AddCandidate(list, platform ? GetSystemEncoding() : nullptr);
    AddCandidate(list, GPDFDocEncoding::GetDefault());
    AddCandidate(list, platform ? GetShiftJISEncoding() : nullptr);
    AddCandidate(list, Unicode());
    return list;
}

bool Contains(const GTable<GEncoding*>& list, const GEncoding* encoding)
{
    for (const GEncoding* candidate : list) {
        if (candidate == encoding)
            return true;
    }
    return false;
}

// A zero byte followed, somewhere later, by a non-zero byte.
bool HasZeroPattern(const GBuffer& bytes)
{
    bool zeroSeen = false;
    for (int32 i = 0; i < bytes.GetLength(); ++i) {
        if (bytes.GetData()[i] == 0)
            zeroSeen = true;
        else if (zeroSeen)
            return true;
    }
    return false;
}

GTable<GEncoding*> CandidatesFor(const GBuffer& bytes, const GTable<GEncoding*>& candidates)
{
    const bool zeroPattern = HasZeroPattern(bytes);
    GTable<GEncoding*> list;
    if (!zeroPattern)
        return candidates.IsEmpty() ? DefaultCandidates() : candidates;
    if (candidates.IsEmpty() || Contains(candidates, Unicode()))
        list.Append(Unicode());
    return list;
}

// Swaps UTF-16 without a mark when its zero bytes show the other byte order.
void GuessByteOrder(GBuffer& units)
{
    bool zeroFirst = false;
    bool zeroSecond = false;
    for (int32 i = 0; i + 1 < units.GetLength(); i += 2) {
        zeroFirst = zeroFirst || units.GetData()[i] == 0;
        zeroSecond = zeroSecond || units.GetData()[i + 1] == 0;
    }
    const bool lowFirstMachine = PMacGetTextByteOrder() == kLowByteFirst;
    if (zeroFirst != zeroSecond && zeroFirst == lowFirstMachine)
        GSwapUnits(units);
}

bool DecodeWithMark(const GBuffer& bytes, GString& out)
{
    const uint8* data = bytes.GetData();
    const int32 length = bytes.GetLength();
    if (length < 2)
        return false;
    if ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)) {
        GBuffer units(bytes, 2, -1);
        const int32 markOrder = data[0] == 0xFF ? kLowByteFirst : 1;
        if (markOrder != PMacGetTextByteOrder())
            GSwapUnits(units);
        GRemoveEscapeSequence(units);
        GTrimTrailingZeros(units, true);
        StoreUnits(out, units);
        return true;
    }
    if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        GBuffer text(bytes, 3, -1);
        GTrimTrailingZeros(text, false);
        GUTF8Encoding* utf8 = GUTF8Encoding::GetDefault();
        if (utf8->IsValid(text)) {
            out.AssignBuffer(text, utf8, GString::kKeepEncoding);
            return true;
        }
    }
    return false;
}

}  // namespace

bool DecodeText(const GBuffer& bytes, GString& out, const GTable<GEncoding*>& candidates)
{
    if (DecodeWithMark(bytes, out))
        return true;
    for (GEncoding* candidate : CandidatesFor(bytes, candidates)) {
        const bool utf16 = candidate == Unicode();
        GBuffer copy(bytes.GetData(), bytes.GetLength());
        GTrimTrailingZeros(copy, utf16);
        if (utf16 && copy.GetLength() >= 2)
            GuessByteOrder(copy);
        GBuffer scratch;
        if (candidate->ToUnicode(copy, Unicode(), scratch) == GEncoding::kExact) {
            out.AssignBuffer(copy, candidate, GString::kKeepEncoding);
            return true;
        }
    }
    out.Clear();
    return false;
}

bool EncodeText(const GString& text, GBuffer& out, const GTable<GEncoding*>& candidates)
{
    for (GEncoding* candidate : candidates.IsEmpty() ? DefaultCandidates() : candidates) {
        if (text.ConvertTo(out, candidate) == GEncoding::kExact)
            return true;
    }
    out.SetLength(0);
    return false;
}

GBuffer GStringToGBuffer(const GString& text, GEncoding* encoding)
{
    return text.ToBuffer(encoding);
}

}  // namespace GStringUtilities

#include "foundation/core/GRegex.h"
#include "foundation/core/GStringUtilities.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnitText.h"

#include <stdexcept>

using namespace GUnitText;

namespace GStringUtilities {

namespace {

constexpr uint16 kAtSign = 0x40;
constexpr uint16 kSpace = 0x20;

bool IsDigitUnit(uint16 unit)
{
    return unit >= '0' && unit <= '9';
}

// Index of the first unit that is (or is not) a decimal digit; -1 when there is none.
int32 FindDigit(const GBuffer& units, bool digit)
{
    for (int32 i = 0; i < UnitCount(units); ++i) {
        if (IsDigitUnit(UnitAt(units, i)) == digit)
            return i;
    }
    return -1;
}

GString Tail(const GBuffer& units, int32 start)
{
    GString tail;
    StoreUnits(tail, UnitRange(units, start, UnitCount(units) - start));
    return tail;
}

bool MatchRegex(const GString& pattern, const GString& text, bool partial)
{
    GUTF8Encoding* utf8 = GUTF8Encoding::GetDefault();
    const GBuffer textBytes = text.ToBuffer(utf8);
    const GBuffer patternBytes = pattern.ToBuffer(utf8);
    try {
        return partial ? RegexSearch(textBytes, patternBytes) : RegexMatch(textBytes, patternBytes);
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

bool EqualsIgnoreCase(const GString& a, const GString& b)
{
    GString lowerA(a);
    GString lowerB(b);
    lowerA.MakeLower();
    lowerB.MakeLower();
    return lowerA == lowerB;
}

bool NumericLess(const GString& a, const GString& b)
{
    const GBuffer p = UnitsOf(a);
    const GBuffer q = UnitsOf(b);
    const int32 digit = FindDigit(p, true);
    if (digit < 0 || digit != FindDigit(q, true) || UnitRange(p, 0, digit) != UnitRange(q, 0, digit))
        return a < b;
    const GString numberP = Tail(p, digit);
    const GString numberQ = Tail(q, digit);
    const int valueP = numberP.ToInt();
    const int valueQ = numberQ.ToInt();
    if (valueP != valueQ)
        return valueP < valueQ;
    const GBuffer restP = UnitsOf(numberP);
    const GBuffer restQ = UnitsOf(numberQ);
    const int32 endP = FindDigit(restP, false);
    const int32 endQ = FindDigit(restQ, false);
    return NumericLess(endP < 0 ? GString() : Tail(restP, endP), endQ < 0 ? GString() : Tail(restQ, endQ));
}

bool MatchString(const GString& pattern, const GString& text, bool ignoreCase, bool partial, bool negate,
                 bool regex)
{
    GString p(pattern);
    GString t(text);
    if (ignoreCase) {
        p.MakeLower();
        t.MakeLower();
    }
    bool matched;
    if (regex)
        matched = MatchRegex(p, t, partial);
    else if (partial)
        matched = t.Find(p, 0) >= 0;
    else
        matched = p == t;
    return matched != negate;
}

bool LooksLikeEmailAddress(GString& text)
{
    const int at = text.FindChar(kAtSign, 0);
    const GBuffer units = UnitsOf(text);
    return at > 0 && at < UnitCount(units) - 1 && text.FindChar(kSpace, 0) < 0;
}

}  // namespace GStringUtilities

#include "foundation/core/GStringUtilities.h"

#include <algorithm>

namespace GStringUtilities {

namespace {

constexpr unsigned short kOpenParenthesis = '(';
constexpr unsigned short kCloseParenthesis = ')';

int UnitLength(GString& text)
{
    text.MakeUnicode();
    return text.GetBuffer().GetLength() / 2;
}

}  // namespace

void MakeCopyName(GString& name, unsigned maxUnits)
{
    GString suffix(" (2)");
    int cut = UnitLength(name);
    const int length = cut;
    if (length >= 4 && name.FindLastChar(kCloseParenthesis, length - 1) == length - 1) {
        const int open = name.FindLastChar(kOpenParenthesis, length - 3);
        if (open >= 0) {
            const GString digits = name.SubString(open + 1, length - open - 2);
            const int counter = digits.ToInt();
            if (GString(counter) == digits) {
                suffix = GString("(");
                suffix.Append(GString(counter + 1)).Append(GString(")"));
                cut = open;
            }
        }
    }
    const int suffixLength = UnitLength(suffix);
    if (maxUnits != 0 && cut + suffixLength > int64(maxUnits))
        cut = std::max(0, static_cast<int>(maxUnits) - suffixLength);
    name.Remove(cut, length - cut);
    name.Append(suffix);
}

GRangeSet MakeCharacterClass(int kind)
{
    GRangeSet set;
    switch (kind) {
    case 0:
        set.AddRange(0x41, 0x5A);
        break;
    case 1:
        set.AddRange(0x2E80, 0x2EFF);
        set.AddRange(0x3000, 0x30FF);
        set.AddRange(0x31C0, 0x4DBF);
        set.AddRange(0x4E00, 0x9FFF);
        set.AddRange(0xF900, 0xFAFF);
        set.AddRange(0xFE30, 0xFE4F);
        break;
    case 2:
        set.AddRange(0, 0xFFFF);
        break;
    default:
        break;
    }
    return set;
}

}  // namespace GStringUtilities

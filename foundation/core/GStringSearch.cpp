#include "foundation/core/GString.h"

#include "foundation/core/GBufferValues.h"
#include "foundation/core/GStringEncodings.h"

#include <algorithm>
#include <cstring>

using GStringEncodings::Unicode;

namespace {

// First unit index at or after start where what occurs wholly inside text.
int FindUnits(const GBuffer& text, const GBuffer& what, int start)
{
    const int whatUnits = GBufferValues::UnitCount(what);
    if (whatUnits == 0)
        return 0;
    const size_t whatBytes = static_cast<size_t>(whatUnits) * 2;
    for (int p = std::max(start, 0); p <= GBufferValues::UnitCount(text) - whatUnits; ++p) {
        if (std::memcmp(text.GetData() + 2 * p, what.GetData(), whatBytes) == 0)
            return p;
    }
    return -1;
}

bool Contains(const unsigned short* units, int count, unsigned short unit)
{
    return count > 0 && std::find(units, units + count, unit) != units + count;
}

}  // namespace

int GString::Find(const GString& what, int start)
{
    MakeUnicode();
    return FindUnits(mBytes, what.ToUnicodeCopy(), start);
}

int GString::FindChar(unsigned short unit, int start)
{
    return FindAnyOf(&unit, 1, start);
}

int GString::FindLastChar(unsigned short unit, int last)
{
    MakeUnicode();
    for (int p = std::min(last, UnitCount() - 1); p >= 0; --p) {
        if (UnitAt(p) == unit)
            return p;
    }
    return -1;
}

int GString::FindAnyOf(const unsigned short* units, int count, int start)
{
    MakeUnicode();
    for (int p = std::max(start, 0); p < UnitCount(); ++p) {
        if (Contains(units, count, UnitAt(p)))
            return p;
    }
    return -1;
}

int GString::FindNotChar(unsigned short unit, int start)
{
    return FindNotAnyOf(&unit, 1, start);
}

int GString::FindNotAnyOf(const unsigned short* units, int count, int start)
{
    MakeUnicode();
    for (int p = std::max(start, 0); p < UnitCount(); ++p) {
        if (!Contains(units, count, UnitAt(p)))
            return p;
    }
    return -1;
}

GString GString::SubString(int start, int count)
{
    GString part;
    CopySubString(part, start, count);
    part.ApplyKeepRule(true);
    return part;
}

void GString::CopySubString(GString& out, int start, int count)
{
    MakeUnicode();
    start = std::max(start, 0);
    const int available = std::max(UnitCount() - start, 0);
    const int units = (count < 0 || count > available) ? available : count;
    if (units == 0)
        out.mBytes.SetLength(0);
    else
        out.mBytes.SetBytes(mBytes.GetData() + 2 * start, 2 * units);
    out.SetEncoding(mEncoding);
}

// Positions outside the text leave it unchanged instead of writing past its end.
void GString::Insert(int index, const GString& other)
{
    MakeUnicode();
    const GBuffer inserted = other.ToUnicodeCopy();
    if (index < 0 || index > UnitCount())
        return;
    mBytes.Replace(2 * index, 0, inserted);
}

void GString::InsertChar(int index, unsigned short unit)
{
    MakeUnicode();
    if (index < 0 || index > UnitCount())
        return;
    mBytes.Replace(2 * index, 0, &unit, 2);
}

void GString::Remove(int index, int count)
{
    MakeUnicode();
    if (index < 0 || index >= UnitCount() || count <= 0)
        return;
    mBytes.Remove(2 * index, 2 * std::min(count, UnitCount() - index));
}

bool GString::ReplaceAll(int start, GString& find, GString& with)
{
    if (find.IsEmpty())
        return false;
    MakeUnicode();
    find.MakeUnicode();
    with.MakeUnicode();
    const GBuffer pattern = find.mBytes;
    const GBuffer replacement = with.mBytes;
    if (pattern.GetLength() < 2)
        return false;
    bool replaced = false;
    for (int p = FindUnits(mBytes, pattern, start); p >= 0;
         p = FindUnits(mBytes, pattern, p + GBufferValues::UnitCount(replacement))) {
        mBytes.Replace(2 * p, pattern.GetLength(), replacement);
        replaced = true;
    }
    return replaced;
}

bool GString::ReplaceChar(int start, unsigned short from, unsigned short to)
{
    int p = FindChar(from, start);
    const bool found = p >= 0;
    for (; p >= 0; p = FindChar(from, p + 1))
        SetUnitAt(p, to);
    return found;
}

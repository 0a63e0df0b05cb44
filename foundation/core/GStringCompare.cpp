#include "foundation/core/GString.h"

#include "foundation/core/GBufferValues.h"
#include "foundation/core/GStringEncodings.h"
#include "foundation/core/GUTF8Encoding.h"

#include <unicode/uchar.h>

using GStringEncodings::Unicode;

bool GString::operator==(const GString& other) const
{
    if (mEncoding == other.mEncoding)
        return mBytes == other.mBytes;
    return ToUnicodeCopy() == other.ToUnicodeCopy();
}

bool GString::operator!=(const GString& other) const
{
    return !(*this == other);
}

bool GString::operator<(const GString& other) const
{
    if (mEncoding == Unicode() && other.mEncoding == Unicode())
        return mBytes < other.mBytes;
    return ToUnicodeCopy() < other.ToUnicodeCopy();
}

bool GString::operator>(const GString& other) const
{
    if (mEncoding == Unicode() && other.mEncoding == Unicode())
        return mBytes > other.mBytes;
    return ToUnicodeCopy() > other.ToUnicodeCopy();
}

bool GString::operator<=(const GString& other) const
{
    return !(*this > other);
}

bool GString::operator>=(const GString& other) const
{
    return !(*this < other);
}

GString& GString::Append(const GString& other)
{
    if (&other == this)
        return Append(GString(other));
    if (mEncoding == nullptr || IsEmpty()) {
        *this = other;
    } else if (other.mEncoding == nullptr || other.IsEmpty()) {
        // nothing to add
    } else if (mEncoding == other.mEncoding) {
        mBytes += other.mBytes;
    } else if (mEncoding == Unicode()) {
        mBytes += other.ToUnicodeCopy();
    } else if (other.mEncoding == Unicode()) {
        MakeUnicode();
        mBytes += other.mBytes;
    } else {
        MakeUnicode();
        mBytes += other.ToUnicodeCopy();
    }
    return *this;
}

GString& GString::operator+=(const GString& other)
{
    return Append(other);
}

GString operator+(const GString& left, const GString& right)
{
    GString result(left);
    result.Append(right);
    return result;
}

uint32 GString::Hash() const
{
    if (mEncoding == Unicode())
        return mBytes.Hash();
    return ToUnicodeCopy().Hash();
}

// Case is mapped unit by unit with ICU's simple mappings, defined for every
// 16-bit value and independent of the process locale; surrogate halves and
// units without a mapping stay as they are, so the length never changes.
void GString::MapUnits(int32 (*mapping)(int32))
{
    if (mEncoding == nullptr || mBytes.GetLength() <= 0)
        return;
    MakeUnicode();
    for (int i = 0; i < UnitCount(); ++i) {
        const unsigned short unit = UnitAt(i);
        const int32 mapped = mapping(unit);
        if (mapped != unit && mapped <= 0xFFFF)
            SetUnitAt(i, static_cast<unsigned short>(mapped));
    }
}

void GString::MakeLower()
{
    MapUnits(u_tolower);
}

void GString::MakeUpper()
{
    MapUnits(u_toupper);
}

bool GStringLess(const GString& a, const GString& b)
{
    return a < b;
}

bool LessIgnoreCase(const GString& a, const GString& b)
{
    GString lowerA(a);
    GString lowerB(b);
    lowerA.MakeLower();
    lowerB.MakeLower();
    return lowerA < lowerB;
}

bool IsEncodedTextValid(const GBuffer& bytes, GEncoding* encoding)
{
    static const GBuffer byteEncodings[] = {"ASCIIEncoding", "MacRomanEncoding", "PDFDocEncoding",
                                            "WinAnsiEncoding", "UTF-8Encoding"};
    static const GBuffer unicodeName("UnicodeEncoding");
    if (encoding == nullptr)
        return true;
    GBuffer scratch;
    for (const GBuffer& name : byteEncodings) {
        if (encoding->HasName(name))
            return Unicode()->ConvertFrom(bytes, encoding, scratch) == 1;
    }
    if (encoding->HasName(unicodeName))
        return GUTF8Encoding::GetDefault()->ConvertFrom(bytes, encoding, scratch) == 1;
    return true;
}

int GString::UnitCount() const
{
    return GBufferValues::UnitCount(mBytes);
}

unsigned short GString::UnitAt(int index) const
{
    return GBufferValues::ReadUnit(mBytes, index);
}

void GString::SetUnitAt(int index, unsigned short unit)
{
    // Writing makes borrowed text owned first: the lender's bytes stay as they were.
    char* data = mBytes.GetOwnedCString();
    std::memcpy(data + 2 * index, &unit, sizeof unit);
}

#include "foundation/core/GString.h"

#include "foundation/core/GBufferValues.h"
#include "foundation/core/GStringEncodings.h"

#include <cstdarg>

using GBufferValues::ReadUnit;

using GStringEncodings::Unicode;

namespace {

constexpr unsigned short kPercent = '%';
constexpr unsigned short kNext = 's';

bool IsNumberedPlaceholder(unsigned short unit)
{
    return unit >= '1' && unit <= '9';
}

// The argument a placeholder at position p stands for, or null when it stays.
const GBuffer* ArgumentAt(const GBuffer& text, int p, const GTable<GBuffer>& converted, int& nextUsed)
{
    if (ReadUnit(text, p) != kPercent)
        return nullptr;
    const unsigned short unit = ReadUnit(text, p + 1);
    const int count = converted.GetCount();
    if (IsNumberedPlaceholder(unit) && unit - '0' <= count)
        return &converted[unit - '1'];
    if (unit == kNext && nextUsed < count)
        return &converted[nextUsed++];
    return nullptr;
}

void Substitute(GBuffer& text, const GTable<GBuffer>& converted)
{
    int nextUsed = 0;
    int p = 0;
    while (p < GBufferValues::UnitCount(text) - 1) {
        const GBuffer* argument = ArgumentAt(text, p, converted, nextUsed);
        if (argument == nullptr) {
            ++p;
            continue;
        }
        text.Replace(2 * p, 4, *argument);
        p += GBufferValues::UnitCount(*argument);
    }
}

}  // namespace

GString& GString::Format(const GTable<const GString*>& arguments)
{
    GBuffer working = ToUnicodeCopy();
    GTable<GBuffer> converted;
    for (int i = 0; i < arguments.GetCount(); ++i)
        converted.Insert(converted.GetCount(), arguments[i]->ToUnicodeCopy());
    Substitute(working, converted);
    mBytes.Swap(working);
    SetEncoding(Unicode());
    mEncoding->Normalize(mBytes);
    return *this;
}

GString& GString::Format1(const GString& a1)
{
    return FormatList(&a1, nullptr);
}

GString& GString::Format2(const GString& a1, const GString& a2)
{
    return FormatList(&a1, &a2, nullptr);
}

GString& GString::Format3(const GString& a1, const GString& a2, const GString& a3)
{
    return FormatList(&a1, &a2, &a3, nullptr);
}

GString& GString::FormatList(const GString* first, ...)
{
    GTable<const GString*> arguments;
    va_list rest;
    va_start(rest, first);
    for (const GString* argument = first; argument; argument = va_arg(rest, const GString*))
        arguments.Insert(arguments.GetCount(), argument);
    va_end(rest);
    return Format(arguments);
}

int GString::CountPlaceholders()
{
    MakeUnicode();
    int count = 0;
    for (int p = 0; p + 1 < GBufferValues::UnitCount(mBytes); ++p) {
        const unsigned short unit = ReadUnit(mBytes, p + 1);
        if (ReadUnit(mBytes, p) == kPercent && (IsNumberedPlaceholder(unit) || unit == kNext))
            ++count;
    }
    return count;
}

#include "foundation/core/GString.h"

#include "foundation/core/GStringEncodings.h"

using GStringEncodings::ASCII;

GString::GString(int value) : mBytes(value), mEncoding(nullptr)
{
    SetEncoding(ASCII());
}

GString::GString(unsigned value) : mBytes(value), mEncoding(nullptr)
{
    SetEncoding(ASCII());
}

GString::GString(long long value) : mBytes(value), mEncoding(nullptr)
{
    SetEncoding(ASCII());
}

GString::GString(unsigned long long value) : mBytes(value), mEncoding(nullptr)
{
    SetEncoding(ASCII());
}

GString::GString(const GBuffer& format, double value) : mBytes(format, value), mEncoding(nullptr)
{
    SetEncoding(ASCII());
}

GString::GString(int decimals, double value) : mEncoding(nullptr)
{
    AssignRealWithDecimals(decimals, value);
}

void GString::AssignInt(int value)
{
    SetEncoding(ASCII());
    mBytes.AssignInt(value);
}

void GString::AssignUnsigned(unsigned value)
{
    SetEncoding(ASCII());
    mBytes.AssignUnsigned(value);
}

void GString::AssignIntWithDigits(int value, int digits)
{
    SetEncoding(ASCII());
    mBytes.AssignIntDigits(value, digits);
}

void GString::AssignReal(double value)
{
    SetEncoding(ASCII());
    mBytes.AssignReal(value);
}

void GString::AssignRealFormatted(const GBuffer& format, double value)
{
    SetEncoding(ASCII());
    mBytes.AssignRealFormatted(format, value);
}

void GString::AssignRealWithDecimals(int decimals, double value)
{
    SetEncoding(ASCII());
    mBytes.AssignRealWithDecimals(value, decimals);
}

GBuffer GString::ToASCIIBuffer() const
{
    return ToBuffer(ASCII());
}

int GString::ToInt() const
{
    return ToASCIIBuffer().ToInt();
}

int64 GString::ToInt64() const
{
    return ToASCIIBuffer().ToInt64();
}

int32 GString::ToInt32() const
{
    return ToASCIIBuffer().ToInt32();
}

double GString::ToReal() const
{
    return ToASCIIBuffer().ToReal();
}

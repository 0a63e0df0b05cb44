#include "foundation/core/GBufferUtilities.h"

#include "foundation/core/GRegex.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kLargeLimit = 9999.99999;
constexpr double kHugeLimit = 1e50;
constexpr double kTinyLimit = 1e-16;
constexpr double kSmallLimit = 0.1;
constexpr int kGroupDigits = 6;
constexpr int kSignificantDigits = 6;
constexpr int kMaxGroups = 3;
constexpr int kFixedDecimals = 5;

double PowerOfTen(int exponent)
{
    return std::pow(10.0, exponent);
}

std::string ZeroPadded(long long value, int digits)
{
    std::string text = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(0, digits - static_cast<int>(text.size()))), '0') + text;
}

void StripTrailingZeros(std::string& text, bool andDot)
{
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (andDot && !text.empty() && text.back() == '.')
        text.pop_back();
}

// Fixed notation with C conventions, whatever the process locale says.
std::string FormatLarge(double value)
{
    value = std::clamp(value, -kHugeLimit, kHugeLimit);
    char scratch[64];
    const auto result =
        std::to_chars(scratch, scratch + sizeof scratch, value, std::chars_format::fixed, kFixedDecimals);
    std::string text(scratch, result.ptr);
    StripTrailingZeros(text, true);
    return text;
}

// 0.0 followed by truncated digits, up to six significant ones.
std::string FormatSmall(double value)
{
    const double magnitude = std::fabs(value);
    std::string text = value < 0 ? "-0.0" : "0.0";
    int exponent = 7;
    for (int group = 0; group < kMaxGroups; ++group, exponent += kGroupDigits) {
        const long long digits = static_cast<long long>(magnitude * PowerOfTen(exponent));
        const std::string groupText = ZeroPadded(digits, kGroupDigits);
        text += groupText;
        if (digits == 0)
            continue;
        const int missing = kSignificantDigits - static_cast<int>(std::to_string(digits).size());
        if (missing > 0) {
            const long long more = static_cast<long long>(magnitude * PowerOfTen(exponent + missing));
            text += ZeroPadded(more % static_cast<long long>(PowerOfTen(missing)), missing);
        }
        break;
    }
    StripTrailingZeros(text, false);
    return text;
}

// Rounded to five decimals, written with one to four integer digits.
std::string FormatMedium(double value)
{
    const long long scaled =
        std::isnan(value) ? 0 : static_cast<long long>(std::fabs(value) * 100000.0 + 0.5);
    std::string text = value < 0 && scaled != 0 ? "-" : "";
    text += std::to_string(scaled / 100000) + "." + ZeroPadded(scaled % 100000, kFixedDecimals);
    StripTrailingZeros(text, true);
    return text;
}

std::string FormatReal(double value)
{
    const double magnitude = std::fabs(value);
    if (value == 0)
        return "0";
    if (magnitude > kLargeLimit)
        return FormatLarge(value);
    if (magnitude > kTinyLimit && magnitude < kSmallLimit)
        return FormatSmall(value);
    return FormatMedium(value);
}

struct RomanStep {
    int value;
    const char* lower;
};

constexpr RomanStep kRomanSteps[] = {
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
    {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"},
};

GBuffer RomanNumeral(int value, bool upper)
{
    std::string text;
    for (const RomanStep& step : kRomanSteps) {
        for (; value >= step.value; value -= step.value)
            text += step.lower;
    }
    if (upper)
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c - 'a' + 'A'; });
    return GBuffer(text.data(), static_cast<int>(text.size()));
}

bool GetBit(const uint8* data, int32 bit)
{
    return (data[bit / 8] >> (bit % 8)) & 1;
}

void SetBit(uint8* data, int32 bit, bool on)
{
    const uint8 mask = static_cast<uint8>(1u << (bit % 8));
    uint8& byte = data[bit / 8];
    byte = static_cast<uint8>(on ? (byte | mask) : (byte & ~mask));
}

}  // namespace

void GMakeRealFormat(int decimals, GBuffer& out)
{
    std::string format = "%1.";
    decimals = std::max(decimals, 0);
    if (decimals >= 10)
        format += static_cast<char>('0' + decimals / 10 % 10);
    format += static_cast<char>('0' + decimals % 10);
    format += 'f';
    out.SetBytes(format.data(), static_cast<int>(format.size()));
}

void GFormatRealNumber(GBuffer& out, bool trailingSpace, double value)
{
    std::string text = FormatReal(value);
    if (trailingSpace)
        text += ' ';
    out.SetBytes(text.data(), static_cast<int>(text.size()));
}

GBuffer GRomanNumeralLower(int value)
{
    return RomanNumeral(value, false);
}

GBuffer GRomanNumeralUpper(int value)
{
    return RomanNumeral(value, true);
}

void GCopyBits(const GBuffer& source, int32 sourceBit, int32 count, GBuffer& destination,
               int32 destinationBit)
{
    const int64 sourceBits = int64{8} * source.GetLength();
    if (sourceBit < 0 || sourceBit >= sourceBits || destinationBit < 0 || count < 1)
        return;
    count = static_cast<int32>(std::min<int64>(count, sourceBits - sourceBit));
    const int32 neededBytes = static_cast<int32>((int64{destinationBit} + count - 1) / 8 + 1);
    const int32 oldLength = destination.GetLength();
    if (oldLength < neededBytes) {
        destination.SetLength(neededBytes);
        std::memset(destination.GetData() + oldLength, 0, static_cast<size_t>(neededBytes - oldLength));
    }
    const uint8* from = source.GetData();
    uint8* to = destination.GetData();
    for (int32 i = 0; i < count; ++i)
        SetBit(to, destinationBit + i, GetBit(from, sourceBit + i));
}

bool GIsRealNumber(const GBuffer& text)
{
    static const GBuffer pattern(
        "[+-]?(([0-9]+)|((([0-9]*\\.[0-9]+)|([0-9]+\\.))([eE][+-]?[0-9]+)?)|([0-9]+[eE][+-]?[0-9]+))");
    return RegexMatch(text, pattern);
}

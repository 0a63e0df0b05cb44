// Number formatting and parsing of GBuffer. Everything here follows the C
// conventions whatever the process locale (Qt sets the locale from the
// environment, and a decimal comma must never reach the library's texts).

#include "foundation/core/GBuffer.h"

#include "foundation/core/GRealFormatCheck.h"

#include <boost/spirit/include/karma_generate.hpp>
#include <boost/spirit/include/karma_real.hpp>
#include <boost/spirit/include/qi_parse.hpp>
#include <boost/spirit/include/qi_real.hpp>

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int32 kRealScratchSize = 1024;
constexpr int32 kIntegerScratchSize = 128;
constexpr unsigned kMostDecimals = 16;

namespace karma = boost::spirit::karma;

// Karma's real generator with a chosen precision, trailing zeros omitted, and
// either the default choice of notation or always fixed notation.
struct RealPolicy : karma::real_policies<double> {
    unsigned digits;
    bool chooseNotation;

    RealPolicy(unsigned inDigits, bool inChooseNotation) : digits(inDigits), chooseNotation(inChooseNotation)
    {}
    unsigned precision(double) const { return digits; }
    int floatfield(double inValue) const
    {
        return chooseNotation ? karma::real_policies<double>::floatfield(inValue) : int(fmtflags::fixed);
    }
};

// Fixed text loses trailing fraction zeros and then a bare dot; text with an
// exponent stays as it is.
int32 TrimmedLength(const char* inText, int32 inLength)
{
    if (std::memchr(inText, '.', size_t(inLength)) == nullptr
        || std::memchr(inText, 'e', size_t(inLength)) != nullptr
        || std::memchr(inText, 'E', size_t(inLength)) != nullptr)
        return inLength;
    while (inLength > 0 && inText[inLength - 1] == '0')
        --inLength;
    if (inLength > 0 && inText[inLength - 1] == '.')
        --inLength;
    return inLength;
}

// printf under the "C" locale for this thread only.
class CLocaleScope {
public:
    CLocaleScope() : mPrevious(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(mPrevious); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t CLocale()
    {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return cLocale;
    }
    locale_t mPrevious;
};

int32 PrintedLength(int inResult, int32 inScratchSize)
{
    if (inResult < 0)
        return 0;
    // Longer text than the scratch area is cut.
    return inResult >= inScratchSize ? inScratchSize - 1 : inResult;
}

bool IsCSpace(uint8 inByte)
{
    return inByte == ' ' || (inByte >= '\t' && inByte <= '\r');
}

// Sign and decimal digits from inText; the value wraps in 64 bits or saturates.
int64 ParseDecimal(const uint8* inText, bool inSaturate)
{
    bool negative = false;
    if (*inText == '+' || *inText == '-')
        negative = *inText++ == '-';
    uint64 value = 0;
    const uint64 limit =
        negative ? uint64(std::numeric_limits<int64>::max()) + 1 : uint64(std::numeric_limits<int64>::max());
    for (; *inText >= '0' && *inText <= '9'; ++inText) {
        const uint64 digit = uint64(*inText - '0');
        if (inSaturate && value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    return int64(negative ? 0 - value : value);
}

}  // namespace

// ---- integers ----

GBuffer::GBuffer(int inValue) : GBuffer()
{
    AssignInt64(inValue);
}
GBuffer::GBuffer(unsigned inValue) : GBuffer()
{
    AssignInt64(inValue);
}
GBuffer::GBuffer(long inValue) : GBuffer()
{
    AssignInt64(inValue);
}
GBuffer::GBuffer(long long inValue) : GBuffer()
{
    AssignInt64(inValue);
}

GBuffer::GBuffer(unsigned long inValue) : GBuffer()
{
    char text[kIntegerScratchSize];
    const auto result = std::to_chars(text, text + sizeof text, inValue);
    StoreText(text, int32(result.ptr - text));
}

GBuffer::GBuffer(unsigned long long inValue) : GBuffer(static_cast<unsigned long>(inValue))
{
    static_assert(sizeof(unsigned long) == sizeof(unsigned long long));
}

void GBuffer::AssignInt(int32 inValue)
{
    AssignInt64(inValue);
}

void GBuffer::AssignUnsigned(uint32 inValue)
{
    AssignInt64(inValue);
}

void GBuffer::AssignInt64(int64 inValue)
{
    char text[kIntegerScratchSize];
    const auto result = std::to_chars(text, text + sizeof text, inValue);
    StoreText(text, int32(result.ptr - text));
}

void GBuffer::AssignIntDigits(int32 inValue, int32 inDigits)
{
    char text[kRealScratchSize];
    StoreText(text,
              PrintedLength(std::snprintf(text, sizeof text, "%.*d", inDigits, inValue), kRealScratchSize));
}

// ---- reals ----

GBuffer::GBuffer(double inValue) : GBuffer()
{
    AssignRealFixed(inValue);
}

GBuffer::GBuffer(const GBuffer& inFormat, double inValue) : GBuffer()
{
    AssignRealFormatted(inFormat, inValue);
}

void GBuffer::AssignReal(double inValue)
{
    char text[kRealScratchSize];
    char* end = text;
    karma::generate(end, karma::real_generator<double, RealPolicy>(RealPolicy(15, true)), inValue);
    StoreText(text, TrimmedLength(text, int32(end - text)));
}

void GBuffer::AssignRealWithDecimals(double inValue, int32 inDecimals)
{
    const unsigned decimals =
        (inDecimals < 0 || unsigned(inDecimals) >= kMostDecimals) ? kMostDecimals : unsigned(inDecimals);
    char text[kRealScratchSize];
    char* end = text;
    karma::generate(end, karma::real_generator<double, RealPolicy>(RealPolicy(decimals, false)), inValue);
    StoreText(text, TrimmedLength(text, int32(end - text)));
}

void GBuffer::AssignRealFixed(double inValue)
{
    AssignRealWithDecimals(inValue, 6);
}

void GBuffer::AssignRealFormatted(const GBuffer& inFormat, double inValue)
{
    const char* format = inFormat.GetCString();
    // A format that would read anything but one double would read past the arguments.
    if (!GIsSingleRealFormat(format)) {
        mLength = 0;
        return;
    }
    char text[kRealScratchSize];
    int result;
    {
        CLocaleScope cLocale;
        result = std::snprintf(text, sizeof text, format, inValue);
    }
    const int32 length = PrintedLength(result, kRealScratchSize);
    StoreText(text, TrimmedLength(text, length));
}

void GBuffer::StoreText(const char* inText, int32 inLength)
{
    CopyBytes(inText, inLength, inLength);
}

// ---- parsing ----

int32 GBuffer::ToInt() const
{
    // As atol with 64-bit long in the C locale: C white space, saturation, then the low 32 bits.
    const auto* text = reinterpret_cast<const uint8*>(GetCString());
    while (IsCSpace(*text))
        ++text;
    return int32(uint32(uint64(ParseDecimal(text, true))));
}

int64 GBuffer::ToInt64() const
{
    const auto* text = reinterpret_cast<const uint8*>(GetCString());
    // Backspace, tab, line feed, vertical tab, carriage return and space; not form feed.
    while (*text == 8 || *text == 9 || *text == 10 || *text == 11 || *text == 13 || *text == 32)
        ++text;
    return ParseDecimal(text, false);
}

int32 GBuffer::ToInt32() const
{
    return int32(uint32(uint64(ToInt64())));
}

double GBuffer::ToReal() const
{
    double value = 0;
    if (mLength > 0) {
        const char* first = reinterpret_cast<const char*>(mData);
        boost::spirit::qi::parse(first, first + mLength, boost::spirit::qi::double_, value);
    }
    return value;
}

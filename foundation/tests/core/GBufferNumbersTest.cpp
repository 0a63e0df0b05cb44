/*
 * Pins how GBuffer turns doubles and integers into text and parses text back into numbers. Small
 * helpers wrap each assigning call so the tests compare plain strings. The cases settle where
 * exponent notation begins, how rounding and trailing-zero trimming behave, which printf formats
 * are accepted, how padded integers look, how out-of-range input wraps and which whitespace each
 * parser skips. A final test switches the process to a decimal-comma locale and checks that none
 * of these results change.
 */
#include "foundation/core/GBuffer.h"

#include "foundation/tests/TestBytes.h"
#include "foundation/tests/core/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using foundationtest::Text;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string Real(double inValue)
{
    GBuffer b;
    b.AssignReal(inValue);
    return Text(b);
}

std::string RealWithDecimals(double inValue, int32 inDecimals)
{
    GBuffer b;
    b.AssignRealWithDecimals(inValue, inDecimals);
    return Text(b);
}

// Uses the GBuffer constructor that takes a format buffer and one double.
std::string Formatted(const char* inFormat, double inValue)
{
    return Text(GBuffer(GBuffer(inFormat), inValue));
}

TEST(BufferNumbersTest, AssignReal)
{
    // Fixed notation is used from 0.001 up to 99999.5; 100000 and above, or below 0.001, switch to
    // exponent form with at least one decimal and a two-digit exponent, such as "1.0e05" or
    // "5.0e-04". Negative zero prints without a sign, while NaN keeps its sign. 12345.678 prints
    // the full decimal expansion of the stored double rather than the shortest form that reads
    // back the same.
    const std::vector<std::pair<double, const char*>> cases = {{0.0, "0"},
                                                               {-0.0, "0"},
                                                               {-1.0, "-1"},
                                                               {5.0, "5"},
                                                               {2.5, "2.5"},
                                                               {0.1, "0.1"},
                                                               {99999.5, "99999.5"},
                                                               {100000.0, "1.0e05"},
                                                               {123456.0, "1.23456e05"},
                                                               {1e20, "1.0e20"},
                                                               {0.001, "0.001"},
                                                               {0.0005, "5.0e-04"},
                                                               {-0.0005, "-5.0e-04"},
                                                               {1e-300, "1.0e-300"},
                                                               {12345.678, "12345.677999999999884"},
                                                               {-2.25, "-2.25"},
                                                               {kNaN, "nan"},
                                                               {-kNaN, "-nan"},
                                                               {kInf, "inf"},
                                                               {-kInf, "-inf"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Real(value), expected) << value;
}

TEST(BufferNumbersTest, AssignRealWithDecimalsAndFixed)
{
    // Zero decimals round half away from zero, so 2.5 becomes 3. Trailing zeros are then trimmed,
    // so 0.96 rounds to "1.0" and prints as "1".
    EXPECT_EQ(RealWithDecimals(2.675, 0), "3");
    EXPECT_EQ(RealWithDecimals(2.5, 0), "3");
    EXPECT_EQ(RealWithDecimals(0.96, 1), "1");  // the rounded fraction carries
    // More than 16 decimals, or a negative count, gives 16 decimals.
    EXPECT_EQ(RealWithDecimals(1.0 / 3, 40), "0." + std::string(16, '3'));
    EXPECT_EQ(RealWithDecimals(1.0 / 3, -1), "0." + std::string(16, '3'));
    EXPECT_EQ(RealWithDecimals(1.0 / 3, 2), "0.33");
    EXPECT_EQ(RealWithDecimals(-0.0001, 3), "0");  // no sign on a value that rounds to zero
    // With a decimal count, 1e20 prints in full digits with no exponent, and its zero fraction is
    // trimmed.
    EXPECT_EQ(RealWithDecimals(1e20, 2), "100000000000000000000");
    // The plain double constructor prints 6 decimals, trimmed: 1/3 gives "0.333333" and 2.0 gives
    // "2".
    EXPECT_EQ(Text(GBuffer(1.0 / 3)), "0.333333");
    EXPECT_EQ(Text(GBuffer(2.0)), "2");
    GBuffer fixed;
    fixed.AssignRealFixed(123456.5);
    EXPECT_EQ(Text(fixed), "123456.5");
}

TEST(BufferNumbersTest, AssignRealFormatted)
{
    // Fixed-point results lose trailing zeros, so "%1.5lf" gives "2.5" rather than "2.50000".
    // Field width and a literal percent sign are kept.
    EXPECT_EQ(Formatted("%1.5lf", 2.5), "2.5");
    EXPECT_EQ(Formatted("%.0f", 100), "100");
    EXPECT_EQ(Formatted("%e", 2.5), "2.500000e+00");
    EXPECT_EQ(Formatted("%E", 2.5), "2.500000E+00");  // an exponent is never trimmed
    EXPECT_EQ(Formatted("%5.1f%%", 12.5), " 12.5%");
    // An empty format, given as text or as an empty buffer, yields an empty result.
    EXPECT_EQ(Formatted("", 2.5), "");
    EXPECT_EQ(Text(GBuffer(GBuffer(), 2.5)), "");
    // Formats that would read other arguments than one double are refused.
    for (const char* format : {"%s", "%d", "%n", "%f %f", "%*f", "%.*f", "%Lf", "%"})
        EXPECT_EQ(Formatted(format, 2.5), "") << format;
}

TEST(BufferNumbersTest, Integers)
{
    // Each integer constructor prints the full range of its type, including the most negative
    // int64 and the largest unsigned long long.
    EXPECT_EQ(Text(GBuffer(-5)), "-5");
    EXPECT_EQ(Text(GBuffer(4000000000u)), "4000000000");
    EXPECT_EQ(Text(GBuffer(std::numeric_limits<int64>::min())), "-9223372036854775808");
    EXPECT_EQ(Text(GBuffer(std::numeric_limits<unsigned long long>::max())), "18446744073709551615");
    struct Case {
        int32 value;
        int32 digits;
        const char* expected;
    };
    for (const Case& c :
         std::vector<Case>{{42, 5, "00042"}, {-42, 5, "-00042"}, {7, 0, "7"}, {0, 0, ""}, {123, 2, "123"}}) {
        GBuffer b;
        b.AssignIntDigits(c.value, c.digits);
        EXPECT_EQ(Text(b), c.expected) << c.value << " " << c.digits;
    }
    GBuffer b;
    b.AssignUnsigned(0xFFFFFFFFu);
    EXPECT_EQ(Text(b), "4294967295");
    b.AssignInt(-7);
    EXPECT_EQ(Text(b), "-7");
}

TEST(BufferNumbersTest, ParseIntegers)
{
    // ToInt64 skips backspace, tab, newline, vertical tab, carriage return and space, but not form
    // feed. It takes one optional sign and stops at the first non-digit. Overflow wraps modulo
    // 2^64: 2^63 becomes the most negative int64 and 2^64 + 1 becomes 1.
    const std::vector<std::pair<std::string, int64>> int64Cases = {
        {" -12a", -12},
        {"\f5", 0},
        {"\b\t\n\v\r 42", 42},
        {"+7", 7},
        {"", 0},
        {"x", 0},
        {"--1", 0},
        {"9223372036854775808", std::numeric_limits<int64>::min()},
        {"18446744073709551617", 1}};
    for (const auto& [text, expected] : int64Cases)
        EXPECT_EQ(GBuffer(text.c_str()).ToInt64(), expected) << text;
    // ToInt32 wraps the same way in 32 bits: 4294967297 is 2^32 + 1, giving 1.
    EXPECT_EQ(GBuffer("4294967297").ToInt32(), 1);
    EXPECT_EQ(GBuffer("-1").ToInt32(), -1);

    // Unlike ToInt64, ToInt skips a leading form feed. 5000000000 keeps only its low 32 bits:
    // 5000000000 - 4294967296 = 705032704.
    const std::vector<std::pair<std::string, int32>> intCases = {
        {" 42", 42}, {"\f5", 5}, {"-12abc", -12}, {"5000000000", 705032704}, {"99999999999999999999", -1},
        {"", 0}};
    for (const auto& [text, expected] : intCases)
        EXPECT_EQ(GBuffer(text.c_str()).ToInt(), expected) << text;
}

TEST(BufferNumbersTest, ParseReals)
{
    // ToReal skips no leading spaces. It stops at the first byte it cannot use: "1e" with no
    // exponent digits gives 1, and a comma ends the number. Infinity is accepted in either case
    // and as "inf" or "infinity".
    const std::vector<std::pair<std::string, double>> cases = {{"1.5", 1.5},     {"  1.5", 0},
                                                               {"-2e3x", -2000}, {"+.5", 0.5},
                                                               {"7.", 7},        {"abc", 0},
                                                               {"", 0},          {"1e", 1},
                                                               {"1,5", 1},       {"12345.678", 12345.678},
                                                               {"INF", kInf},    {"-infinity", -kInf}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GBuffer(text.c_str()).ToReal(), expected) << text;
    EXPECT_TRUE(std::isnan(GBuffer("nan(xyz)").ToReal()));
    EXPECT_TRUE(std::isnan(GBuffer("NaN").ToReal()));
    GBuffer partial;
    // Attach exposes only the first 3 bytes, "2.5", so the exponent beyond them is not parsed.
    partial.Attach(const_cast<char*>("2.5e1"), 3);  // only the bytes in the buffer count
    EXPECT_EQ(partial.ToReal(), 2.5);
}

TEST(BufferNumbersTest, ProcessLocaleChangesNothing)
{
    DecimalCommaLocale locale;
    // Without the test locale the test is skipped rather than passing vacuously.
    if (!locale.IsActive())
        GTEST_SKIP() << "localedef could not build a test locale";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5");  // the locale really is in force

    // Under the comma locale, formatting still writes a point and parsing still expects one, so
    // "2,5" reads only as 2.
    EXPECT_EQ(Formatted("%1.5lf", 2.5), "2.5");
    EXPECT_EQ(Real(2.5), "2.5");
    EXPECT_EQ(RealWithDecimals(1234.5, 2), "1234.5");
    EXPECT_EQ(GBuffer("2.5").ToReal(), 2.5);
    EXPECT_EQ(GBuffer("2,5").ToReal(), 2.0);
    EXPECT_EQ(GBuffer("1234").ToInt(), 1234);
}

}  // namespace

#include "foundation/tests/TestBytes.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTestSupport.h"

#include "foundation/core/GBufferUtilities.h"
#include "foundation/tests/core/DecimalCommaLocale.h"

#include <cmath>
#include <limits>
#include <vector>

using foundationtest::Bytes;
using foundationtest::Text;
using foundationtest::TextOfEach;
using foundationtest::UnitBuffer;
using foundationtest::Utf16;

namespace {

GTable<GBuffer> Buffers(const std::vector<std::string>& inTexts)
{
    GTable<GBuffer> table;
    for (const std::string& text : inTexts)
        table.Insert(table.GetCount(), Bytes(text));
    return table;
}

std::u16string UnitsIn(const GBuffer& buffer)
{
    const std::string bytes = Text(buffer);
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

class LineEndTest : public StringTest {
protected:
    void TearDown() override { GSetLineEnd(true, false); }
};

TEST_F(LineEndTest, EscapeAndUnescape)
{
    GSetLineEnd(true, false);
    struct Case {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\n\rc\n\nd", "a\\nb\\nc\\n\\nd"},
        {"\t\"\\", "\\t\\\"\\\\"},
        {"\r\r", "\\n\\n"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        GBuffer bytes = Bytes(c.text);
        GEscapeBytes(bytes);
        EXPECT_EQ(Text(bytes), c.escaped);
        GBuffer units = UnitBuffer(std::u16string(c.text.begin(), c.text.end()));
        GEscapeUnits(units);
        EXPECT_EQ(UnitsIn(units), std::u16string(c.escaped.begin(), c.escaped.end()));
    }
    struct Unescape {
        bool cr;
        bool lf;
        std::string text;
        std::string expected;
    };
    const std::vector<Unescape> unescapes = {
        {true, false, "a\\nb", "a\rb"},        {false, true, "a\\nb", "a\nb"},  {true, true, "\\n", "\r\n"},
        {false, false, "a\\nb", "ab"},         {true, false, "\\x\\", "\\x\\"}, {true, false, "\xA5t", "\t"},
        {true, false, "\x80\\'\\\"", "\\'\""},
    };
    for (const Unescape& u : unescapes) {
        GSetLineEnd(u.cr, u.lf);
        GBuffer bytes = Bytes(u.text);
        GUnescapeBytes(bytes);
        EXPECT_EQ(Text(bytes), u.expected) << u.text;
    }
    GSetLineEnd(true, false);
    GBuffer units = UnitBuffer(u"\u00A5t\\n");
    GUnescapeUnits(units);
    EXPECT_EQ(UnitsIn(units), u"\t\r");
    EXPECT_TRUE(GIsEscapeLead(92));
    EXPECT_TRUE(GIsEscapeLead(128));
    EXPECT_TRUE(GIsEscapeLead(165));
    EXPECT_FALSE(GIsEscapeLead('n'));
}

TEST_F(LineEndTest, ConvertLineEnds)
{
    struct Case {
        bool cr;
        bool lf;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {true, false, "a\nb\r\nc", "a\rb\rc"}, {false, true, "a\rb\r\nc\n", "a\nb\nc\n"},
        {true, true, "\r\r", "\r\n\r\n"},      {true, true, "\n\r", "\r\n\r\n"},
        {true, true, "a\r\nb", "a\r\nb"},      {false, false, "a\r\nb\nc", "abc"},
    };
    for (const Case& c : cases) {
        GSetLineEnd(c.cr, c.lf);
        GBuffer bytes = Bytes(c.text);
        GConvertLineEndsBytes(bytes);
        EXPECT_EQ(Text(bytes), c.expected);
        GBuffer units = UnitBuffer(std::u16string(c.text.begin(), c.text.end()));
        GConvertLineEndsUnits(units);
        EXPECT_EQ(UnitsIn(units), std::u16string(c.expected.begin(), c.expected.end()));
    }
}

TEST_F(StringTest, LineEndReplacementAndEscapeSequence)
{
    GBuffer units = UnitBuffer(u"a\r\nb\n\rc\rd");
    GReplaceLineEndsUnits(units);
    EXPECT_EQ(UnitsIn(units), u"a@b@c@d");

    struct Case {
        std::u16string text;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {u"x\x1B\x1By", u"xy"},
        {u"x\x1Bja\x1By\x1B", u"xy\x1B"},
        {u"x\x1By", u"x\x1By"},
        {u"xy", u"xy"},
    };
    for (const Case& c : cases) {
        GBuffer text = UnitBuffer(c.text);
        GRemoveEscapeSequence(text);
        EXPECT_EQ(UnitsIn(text), c.expected);
    }
}

TEST_F(StringTest, SwapsAndTrims)
{
    GBuffer units = Bytes("abcd");
    GSwapUnits(units);
    EXPECT_EQ(Text(units), "badc");
    GSwapUnitsInPlace(units);
    EXPECT_EQ(Text(units), "abcd");
    GBuffer one = Bytes("a");
    GSwapUnitsInPlace(one);
    EXPECT_EQ(Text(one), "a");

    struct Case {
        std::string text;
        std::string left;
        std::string right;
    };
    const std::vector<Case> cases = {
        {"\t x\f", "x\f", "\t x\f"},
        {"x\b", "x\b", "x"},
        {"   ", "", ""},
        {"\r\n\v a b \x0B", "a b \x0B", "\r\n\v a b"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        GBuffer left = Bytes(c.text);
        EXPECT_EQ(Text(GTrimLeft(left)), c.left);
        GBuffer right = Bytes(c.text);
        EXPECT_EQ(Text(GTrimRight(right)), c.right);
    }
    GBuffer zeros = Bytes(std::string("ab\0\0\0", 5));
    EXPECT_EQ(Text(GTrimTrailingZeros(zeros, false)), "ab");
    GBuffer wideZeros = Bytes(std::string("a\0b\0\0\0", 6));
    EXPECT_EQ(Text(GTrimTrailingZeros(wideZeros, true)), std::string("a\0b\0", 4));
    GBuffer allZero = Bytes(std::string("\0\0", 2));
    EXPECT_EQ(GTrimTrailingZeros(allZero, true).GetLength(), 0);
}

TEST_F(StringTest, SplitAndJoin)
{
    struct Case {
        std::string text;
        std::string separators;
        bool keepEmpty;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {",a,", ",", true, {"", "a", ""}},
        {",a,", ",", false, {"a"}},
        {"", ",", true, {""}},
        {"", ",", false, {}},
        {"a,,b", ",", true, {"a", "", "b"}},
        {"a,b;c", ",;", false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        GTable<char> separators;
        for (char s : c.separators)
            separators.Insert(separators.GetCount(), s);
        GTable<GBuffer> out = Buffers({"stale"});
        GSplitBuffer(Bytes(c.text), separators, out, c.keepEmpty);
        EXPECT_EQ(TextOfEach(out), c.pieces) << c.text;
    }
    GBuffer joined = Bytes("old");
    GJoinBuffers(Buffers({"a", "", "b"}), Bytes("/"), joined);
    EXPECT_EQ(Text(joined), "a//b");
    GJoinBuffers(Buffers({}), Bytes("/"), joined);
    EXPECT_EQ(joined.GetLength(), 0);
}

TEST_F(StringTest, EscapedJoinRoundTrips)
{
    struct Case {
        std::vector<std::string> parts;
        std::string joined;
        std::vector<std::string> back;
    };
    const std::vector<Case> cases = {
        {{"a|b", "#"}, "#|a#|b|##", {"a|b", "#"}},
        {{""}, "#|", {}},
        {{}, "", {}},
        {{"", ""}, "#||", {"", ""}},
        {{"x", "y|", "##z"}, "#|x|y#||####z", {"x", "y|", "##z"}},
    };
    for (const Case& c : cases) {
        GBuffer joined = Bytes("old");
        GJoinEscaped(Buffers(c.parts), joined);
        EXPECT_EQ(Text(joined), c.joined);
        GTable<GBuffer> back = Buffers({"stale"});
        GSplitEscaped(joined, back);
        EXPECT_EQ(TextOfEach(back), c.back);
    }
    GTable<GBuffer> other;
    GSplitEscaped(Bytes("/:a/:b:c:/"), other);
    EXPECT_EQ(TextOfEach(other), (std::vector<std::string>{"a:b", "c", ""}));
    GSplitEscaped(Bytes("#|ab#"), other);
    EXPECT_EQ(TextOfEach(other), (std::vector<std::string>{"ab"}));
}

TEST_F(StringTest, LengthPrefixed)
{
    GBuffer longText = Bytes(std::string(300, 'x'));
    const char* view = GMakeLengthPrefixed(longText);
    EXPECT_EQ(longText.GetLength(), 256);
    EXPECT_EQ(static_cast<unsigned char>(view[0]), 255);
    EXPECT_EQ(view[1], 'x');
    GBuffer shortText = Bytes("abc");
    EXPECT_EQ(std::string(GMakeLengthPrefixed(shortText)),
              "\x03"
              "abc");
    GBuffer empty;
    GMakeLengthPrefixed(empty);
    EXPECT_EQ(Text(empty), std::string("\0", 1));
}

TEST_F(StringTest, RealFormats)
{
    GBuffer format;
    GMakeRealFormat(5, format);
    EXPECT_EQ(Text(format), "%1.5f");
    GMakeRealFormat(12, format);
    EXPECT_EQ(Text(format), "%1.12f");

    struct Case {
        double value;
        bool trailingSpace;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, true, "0 "},
        {1.5, false, "1.5"},
        {-3.25, false, "-3.25"},
        {2, false, "2"},
        {1234.56789, false, "1234.56789"},
        {0.123456789, false, "0.12346"},
        {0.000123456789, false, "0.000123456"},
        {123456.789, false, "123456.789"},
        {-0.05, true, "-0.05 "},
        {0.0123456789, false, "0.0123456"},
        {1.5e-12, false, "0.0000000000015"},
        {1e60, false, "100000000000000007629769841091887003294964970946560"},
        {std::numeric_limits<double>::quiet_NaN(), false, "0"},
        {0.1, false, "0.1"},
        {-0.000004, false, "-0.000004"},
        {1e-17, false, "0"},
    };
    for (const Case& c : cases) {
        GBuffer out = Bytes("old");
        GFormatRealNumber(out, c.trailingSpace, c.value);
        EXPECT_EQ(Text(out), c.text) << c.value;
    }
}

TEST_F(StringTest, RomanNumerals)
{
    struct Case {
        int value;
        std::string upper;
    };
    const std::vector<Case> cases = {
        {0, ""},
        {1, "I"},
        {4, "IV"},
        {9, "IX"},
        {14, "XIV"},
        {40, "XL"},
        {90, "XC"},
        {400, "CD"},
        {1994, "MCMXCIV"},
        {2024, "MMXXIV"},
        {3888, "MMMDCCCLXXXVIII"},
        {-5, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(GRomanNumeralUpper(c.value)), c.upper) << c.value;
        std::string lower = c.upper;
        for (char& ch : lower)
            ch = static_cast<char>(ch - 'A' + 'a');
        EXPECT_EQ(Text(GRomanNumeralLower(c.value)), lower) << c.value;
    }
}

TEST_F(StringTest, CopyBitsAcrossByteBoundaries)
{
    struct Case {
        std::string source;
        int sourceBit;
        int count;
        std::string destination;
        int destinationBit;
        std::string expected;
    };
    const std::string kZero("\0", 1);
    const std::vector<Case> cases = {
        {"\x3C", 2, 4, std::string("\0\0", 2), 6, "\xC0\x03"},
        {"\xFF\xFF", 4, 8, std::string("\0\0", 2), 4, "\xF0\x0F"},
        {std::string("\0", 1), 0, 8, "\xFF\xFF", 4, "\x0F\xF0"},
        {"\x01", 0, 1, "", 9, std::string("\0\x02", 2)},
        {"\xAA", 1, 100, kZero, 0, "\x55"},
        {"\xFF", 8, 1, kZero, 0, kZero},
        {"\xFF", -1, 1, kZero, 0, kZero},
        {"\xFF", 0, 0, kZero, 0, kZero},
        {"\xFF", 0, 1, kZero, -1, kZero},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        GBuffer destination = Bytes(c.destination);
        GCopyBits(Bytes(c.source), c.sourceBit, c.count, destination, c.destinationBit);
        EXPECT_EQ(Text(destination), c.expected);
    }
}

TEST_F(StringTest, RealNumberSyntax)
{
    for (const char* text : {"1", "-1.5", ".5", "5.", "1e10", "+2.5E-3", "007", "3.0e+7"})
        EXPECT_TRUE(GIsRealNumber(Bytes(text))) << text;
    for (const char* text : {"", "e5", "1e", "1.2.3", ".", "+", "1 ", " 1", "0x10", "1,5", "inf"})
        EXPECT_FALSE(GIsRealNumber(Bytes(text))) << text;
}

TEST_F(StringTest, NumberTextsIgnoreProcessLocale)
{
    DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "localedef could not build a test locale";
    for (double value : {123456.789, 1234.56789, 0.0123456789}) {
        GBuffer out;
        GFormatRealNumber(out, false, value);
        EXPECT_EQ(Text(out).find(','), std::string::npos) << value;
    }
    GBuffer large;
    GFormatRealNumber(large, false, 123456.789);
    EXPECT_EQ(Text(large), "123456.789");
    EXPECT_EQ(Text(GString(2, 2.5).GetBuffer()), "2.5");
    EXPECT_EQ(Text(GString(Bytes("%1.5lf"), 2.5).GetBuffer()), "2.5");
    EXPECT_DOUBLE_EQ(Utf16(u"2.5").ToReal(), 2.5);
    EXPECT_TRUE(GIsRealNumber(Bytes("2.5")));
    EXPECT_FALSE(GIsRealNumber(Bytes("2,5")));
}

}  // namespace

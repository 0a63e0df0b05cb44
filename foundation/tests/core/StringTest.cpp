/*
 * Tests GString construction, encodings and the rules for keeping or converting them, plus
 * comparison, ordering, appending, case mapping and number conversion. Encodings are checked by
 * comparing pointers with the default ASCII, Unicode and UTF-8 encodings, fetched through three
 * small helpers. Bytes are checked through Text of a buffer. kDecomposed holds e with a combining
 * acute and kComposed the precomposed letter; together they show where a string gets composed on
 * the way in.
 */
#include "foundation/tests/TestBytes.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTestSupport.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GMacRomanEncoding.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"

#include <vector>

using foundationtest::Bytes;
using foundationtest::Text;
using foundationtest::UnitsOf;
using foundationtest::Utf16;

namespace {

GEncoding* AsciiEncoding()
{
    return GASCIIEncoding::GetDefault();
}
GEncoding* UnicodeEncoding()
{
    return GUnicodeEncoding::GetDefault();
}
GEncoding* Utf8Encoding()
{
    return GUTF8Encoding::GetDefault();
}

const std::u16string kDecomposed = u"e\u0301";
const std::u16string kComposed = u"\u00E9";

}  // namespace

TEST_F(StringTest, LiteralIsAsciiBytes)
{
    // A char literal is stored as its ASCII bytes, and a null char pointer gives an empty string.
    GString text("abc");
    EXPECT_EQ(text.GetEncoding(), AsciiEncoding());
    EXPECT_EQ(Text(text.GetBuffer()), "abc");
    EXPECT_TRUE(GString(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST_F(StringTest, EqualityAcrossEncodings)
{
    struct Case {
        GString left;
        GString right;
        bool equal;
    };
    // Equality compares text, not encoding. ASCII "abc" equals UTF-16 "abc", and UTF-8 bytes of e
    // acute equal the composed UTF-16 form. An empty literal, an empty UTF-16 string and a default
    // string all compare equal. The loop checks both directions and !=, and equal pairs must also
    // hash alike.
    const std::vector<Case> cases = {
        {GString("abc"), Utf16(u"abc"), true},
        {GString("abc"), Utf16(u"abd"), false},
        {GString("abc"), GString("ab\xC3\xA9", Utf8Encoding(), GString::kKeepEncoding), false},
        {GString("\xC3\xA9", Utf8Encoding(), GString::kKeepEncoding), Utf16(kComposed), true},
        {GString(""), GString(), true},
        {Utf16(u""), GString(), true},
        {GString(""), Utf16(u""), true},
        {GString("a"), GString(), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].left == cases[i].right, cases[i].equal);
        EXPECT_EQ(cases[i].right == cases[i].left, cases[i].equal);
        EXPECT_EQ(cases[i].left != cases[i].right, !cases[i].equal);
        if (cases[i].equal) {
            EXPECT_EQ(cases[i].left.Hash(), cases[i].right.Hash());
        }
    }
}

TEST_F(StringTest, KeepRuleWithDecomposedAccent)
{
    struct Case {
        GString text;
        GEncoding* encoding;
        std::u16string units;
    };
    const std::string utf8Decomposed = "e\xCC\x81";
    // Utf16 with true composes the accent and with false keeps it decomposed. UTF-8 kept in its
    // own encoding reads back as composed units, while converting to Unicode at construction keeps
    // the decomposed units.
    const std::vector<Case> cases = {
        {Utf16(kDecomposed, true), UnicodeEncoding(), kComposed},
        {Utf16(kDecomposed, false), UnicodeEncoding(), kDecomposed},
        {GString(utf8Decomposed.c_str(), Utf8Encoding(), GString::kKeepEncoding), Utf8Encoding(), kComposed},
        {GString(utf8Decomposed.c_str(), Utf8Encoding(), GString::kToUnicode), UnicodeEncoding(),
         kDecomposed},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        GString text = cases[i].text;
        EXPECT_EQ(text.GetEncoding(), cases[i].encoding);
        EXPECT_EQ(UnitsOf(text), cases[i].units);
    }
    // Kept UTF-8 bytes stay decomposed in the buffer, but MakeUnicode then stores the composed
    // UTF-16 form.
    GString kept(utf8Decomposed.c_str(), Utf8Encoding(), GString::kKeepEncoding);
    EXPECT_EQ(Text(kept.GetBuffer()), utf8Decomposed);
    kept.MakeUnicode();
    EXPECT_EQ(kept.GetEncoding(), UnicodeEncoding());
    EXPECT_EQ(Text(kept.GetBuffer()), Text(Utf16(kComposed).GetBuffer()));
}

TEST_F(StringTest, MacRomanKeepRule)
{
    GEncoding* macRoman = GMacRomanEncoding::GetDefault();
    const char* bytes = "\x8E";  // e acute
    GString kept(bytes, macRoman, GString::kKeepEncoding);
    EXPECT_EQ(kept.GetEncoding(), macRoman);
    EXPECT_EQ(Text(kept.GetBuffer()), bytes);
    // Converting at construction with kToUnicode, later with MakeUnicode, or through
    // GToUnicodeBuffer all give the composed unit.
    GString converted(bytes, macRoman, GString::kToUnicode);
    EXPECT_EQ(converted.GetEncoding(), UnicodeEncoding());
    EXPECT_EQ(UnitsOf(converted), kComposed);
    kept.MakeUnicode();
    EXPECT_EQ(kept.GetEncoding(), UnicodeEncoding());
    EXPECT_EQ(UnitsOf(kept), kComposed);
    EXPECT_EQ(Text(GToUnicodeBuffer(bytes, macRoman)), Text(Utf16(kComposed).GetBuffer()));
    EXPECT_EQ(Text(GToUnicodeBuffer(Bytes("ab"), AsciiEncoding())), Text(Utf16(u"ab").GetBuffer()));
}

TEST_F(StringTest, ConvertToKeepsOwnBytes)
{
    GBuffer out = Bytes("junk");
    // The test expects 1 from these conversions and 2 when a character cannot be expressed in the
    // target: e acute converted to ASCII gives "@". An empty string clears the output buffer.
    EXPECT_EQ(GString().ConvertTo(out, AsciiEncoding()), 1);
    EXPECT_EQ(out.GetLength(), 0);

    GString decomposed = Utf16(kDecomposed, false);
    // Converting to Unicode copies the buffer unchanged, so decomposed units stay decomposed.
    EXPECT_EQ(decomposed.ConvertTo(out, UnicodeEncoding()), 1);
    EXPECT_EQ(Text(out), Text(decomposed.GetBuffer()));

    EXPECT_EQ(Utf16(kComposed).ConvertTo(out, AsciiEncoding()), 2);
    EXPECT_EQ(Text(out), "@");
}

TEST_F(StringTest, Ordering)
{
    struct Case {
        GString smaller;
        GString larger;
    };
    // The expected order is not by code point value: U+0100 sorts before U+00FF. "A" sorts before
    // "a" even across encodings, and a prefix or the empty string sorts first.
    const std::vector<Case> cases = {
        {GString("a"), GString("ab")}, {GString("ab"), GString("b")}, {Utf16(u"\u0100"), Utf16(u"\u00FF")},
        {GString(""), GString("a")},   {GString("A"), Utf16(u"a")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const GString& a = cases[i].smaller;
        const GString& b = cases[i].larger;
        EXPECT_TRUE(a < b);
        EXPECT_FALSE(b < a);
        EXPECT_TRUE(b > a);
        EXPECT_TRUE(a <= b);
        EXPECT_TRUE(b >= a);
        EXPECT_TRUE(GStringLess(a, b));
    }
    // LessIgnoreCase puts "a" before "B", the reverse of plain ordering.
    EXPECT_FALSE(LessIgnoreCase(GString("B"), GString("a")));
    EXPECT_TRUE(LessIgnoreCase(GString("a"), GString("B")));
}

TEST_F(StringTest, AppendFollowsEncodings)
{
    struct Case {
        GString left;
        GString right;
        GEncoding* encoding;
        std::u16string units;
    };
    GString cleared("zzz");
    cleared.Clear();
    // The result stays ASCII only while both sides are ASCII or empty. Any Unicode or UTF-8 side
    // makes it Unicode. A cleared string takes on the other side's encoding.
    const std::vector<Case> cases = {
        {cleared, GString("x"), AsciiEncoding(), u"x"},
        {GString("ab"), Utf16(u""), AsciiEncoding(), u"ab"},
        {GString("ab"), GString(), AsciiEncoding(), u"ab"},
        {GString("ab"), GString("cd"), AsciiEncoding(), u"abcd"},
        {Utf16(u"ab"), GString("cd"), UnicodeEncoding(), u"abcd"},
        {GString("ab"), Utf16(u"\u00E9"), UnicodeEncoding(), u"ab\u00E9"},
        {GString("ab"), GString("\xC3\xA9", Utf8Encoding(), GString::kKeepEncoding), UnicodeEncoding(),
         u"ab\u00E9"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        GString joined = cases[i].left + cases[i].right;
        EXPECT_EQ(joined.GetEncoding(), cases[i].encoding);
        EXPECT_EQ(UnitsOf(joined), cases[i].units);
    }
    // Appending a string to itself must give both copies.
    GString twice("ab");
    twice += twice;
    EXPECT_EQ(UnitsOf(twice), u"abab");
}

TEST_F(StringTest, CaseMappingCoversEveryUnit)
{
    struct Case {
        std::u16string text;
        std::u16string lower;
        std::u16string upper;
    };
    // Case mapping is one unit to one unit: sharp s stays, and capital sigma lowers to the
    // ordinary sigma, not the final form. Surrogates, paired or lone, pass through unchanged while
    // the letters around them still change.
    const std::vector<Case> cases = {
        {u"AbC-1", u"abc-1", u"ABC-1"},
        {u"\u00C9t\u00E9", u"\u00E9t\u00E9", u"\u00C9T\u00C9"},
        {u"\u03A3\u03C3", u"\u03C3\u03C3", u"\u03A3\u03A3"},
        {u"\u00DF", u"\u00DF", u"\u00DF"},
        {u"\U0001F600x", u"\U0001F600x", u"\U0001F600X"},
        {u"\xD800", u"\xD800", u"\xD800"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        GString lower = Utf16(cases[i].text, false);
        lower.MakeLower();
        EXPECT_EQ(UnitsOf(lower), cases[i].lower);
        GString upper = Utf16(cases[i].text, false);
        upper.MakeUpper();
        EXPECT_EQ(UnitsOf(upper), cases[i].upper);
    }
    GString ascii("Mixed");
    // Case mapping converts an ASCII string to Unicode, but leaves a default string with no
    // encoding.
    ascii.MakeUpper();
    EXPECT_EQ(ascii.GetEncoding(), UnicodeEncoding());
    EXPECT_EQ(UnitsOf(ascii), u"MIXED");
    GString none;
    none.MakeUpper();
    EXPECT_EQ(none.GetEncoding(), nullptr);
}

TEST_F(StringTest, NumberParsing)
{
    // ToInt skips leading spaces and stops at the first non-digit, giving 0 when there are no
    // digits. ToInt32 keeps the low 32 bits, so 4294967297, which is 2^32 + 1, gives 1.
    EXPECT_EQ(GString(" 42abc").ToInt(), 42);
    EXPECT_EQ(GString("abc").ToInt(), 0);
    EXPECT_EQ(Utf16(u"12").ToInt(), 12);
    EXPECT_EQ(GString().ToInt(), 0);
    EXPECT_EQ(GString("-9000000000").ToInt64(), -9000000000LL);
    EXPECT_EQ(GString("4294967297").ToInt32(), 1);
    EXPECT_DOUBLE_EQ(GString("2.5e3").ToReal(), 2500.0);
}

TEST_F(StringTest, NumberTexts)
{
    struct Case {
        GString text;
        std::string expected;
    };
    GString digits;
    digits.AssignIntWithDigits(7, 3);
    // GString(n, value) rounds to at most n decimals and drops trailing zeros: 2.999 at 2 gives
    // "3", -0.001 gives "0" without a sign, and 0 decimals rounds 2.5 up to "3". The Bytes form
    // takes a printf-style format. Every result is ASCII.
    const std::vector<Case> cases = {
        {GString(-12), "-12"},
        {GString(4000000000u), "4000000000"},
        {GString(-9000000000LL), "-9000000000"},
        {GString(18000000000000000000ULL), "18000000000000000000"},
        {digits, "007"},
        {GString(2, 2.999), "3"},
        {GString(2, 2.5), "2.5"},
        {GString(2, -0.001), "0"},
        {GString(0, 2.5), "3"},
        {GString(20, 0.5), "0.5"},
        {GString(Bytes("%1.5lf"), 2.5), "2.5"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].text.GetEncoding(), AsciiEncoding());
        EXPECT_EQ(Text(cases[i].text.GetBuffer()), cases[i].expected);
    }
    GString real;
    // AssignReal gives the short text "0.1", not a long binary expansion.
    real.AssignReal(0.1);
    EXPECT_EQ(Text(real.GetBuffer()), "0.1");
}

TEST_F(StringTest, EncodingNameAndValidity)
{
    // A string without an encoding names it "nullptr". Validity checks fail on a byte outside
    // ASCII or on a cut-off UTF-8 sequence.
    EXPECT_EQ(Text(GString().GetEncodingName()), "nullptr");
    EXPECT_EQ(Text(GString("a").GetEncodingName()), "ASCIIEncoding");
    EXPECT_TRUE(IsEncodedTextValid(Bytes("abc"), AsciiEncoding()));
    EXPECT_FALSE(IsEncodedTextValid(Bytes("\xE9"), AsciiEncoding()));
    EXPECT_TRUE(IsEncodedTextValid(Bytes("\xC3\xA9"), Utf8Encoding()));
    EXPECT_FALSE(IsEncodedTextValid(Bytes("\xC3"), Utf8Encoding()));
    EXPECT_TRUE(IsEncodedTextValid(Utf16(kComposed).GetBuffer(), UnicodeEncoding()));
    EXPECT_TRUE(GString::Empty.IsEmpty());
    EXPECT_EQ(GString::Empty.GetEncoding(), nullptr);
}

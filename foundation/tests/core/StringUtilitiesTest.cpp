/*
 * Checks the GStringUtilities helpers: comparison and matching, guessing a buffer's encoding in
 * DecodeText and the reverse in EncodeText, the hex scramble round trip, copy-name numbering and
 * the ranges MakeCharacterClass builds. Most tests run a table of rows through one call and tag
 * each failure with its input. Strings from char literals and from UTF-16 units are mixed, so
 * comparisons also cross encodings.
 */
#include "foundation/tests/TestBytes.h"
#include "foundation/tests/TestStrings.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GMacRomanEncoding.h"
#include "foundation/core/GStringUtilities.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GWinAnsiEncoding.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace GStringUtilities;
using foundationtest::Ascii;
using foundationtest::Bytes;
using foundationtest::Text;
using foundationtest::UnitsOf;
using foundationtest::Utf16;

TEST(StringUtilitiesCompare, EqualsIgnoreCaseAcrossEncodings)
{
    // A char-literal string and a UTF-16 string match when only case differs, and case folding
    // reaches beyond ASCII in the next line.
    EXPECT_TRUE(EqualsIgnoreCase(GString("Report.PDF"), Utf16(u"report.pdf")));
    EXPECT_TRUE(EqualsIgnoreCase(Utf16(u"\u00c9T\u00c9"), Utf16(u"\u00e9t\u00e9")));
    EXPECT_FALSE(EqualsIgnoreCase(GString("a"), GString("b")));
    EXPECT_TRUE(EqualsIgnoreCase(GString(), GString("")));
}

TEST(StringUtilitiesCompare, NumericLess)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Digit runs compare by value, so 9 sorts before 10 and v2.9 before v2.10; equal values with
    // different leading zeros, as in a01 and a1, are neither less. Elsewhere characters compare
    // one by one and a shorter prefix comes first.
    const Case cases[] = {
        {"file9", "file10", true},
        {"file10", "file9", false},
        {"a01", "a1", false},
        {"a1", "a01", false},
        {"x5y", "x5z", true},
        {"x5z", "x5y", false},
        {"v2.10", "v2.9", false},
        {"v2.9", "v2.10", true},
        {"10", "9", false},
        {"a", "b", true},
        {"file", "file1", true},
        {"b1", "a2", false},
        {"1b", "a", true},
        {"", "", false},
        // Numbers are read as 32 bits: 4294967297 counts as 1.
        {"f4294967297", "f2", true},
        {"f2", "f4294967297", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumericLess(GString(c.a), GString(c.b)), c.less) << c.a << " < " << c.b;
}

TEST(StringUtilitiesCompare, MatchString)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool ignoreCase;
        bool partial;
        bool negate;
        bool regex;
        bool result;
    };
    // Without partial the pattern must cover the whole text, regex or not; partial searches
    // anywhere, so '^B' still fails because the anchor ties b to the start. Negate flips the final
    // answer, including the false that an unbalanced '[' gives.
    const Case cases[] = {
        {"abc", "abc", false, false, false, false, true}, {"ABC", "abc", false, false, false, false, false},
        {"ABC", "abc", true, false, false, false, true},  {"b", "abc", false, true, false, false, true},
        {"d", "abc", false, true, false, false, false},   {"d", "abc", false, true, true, false, true},
        {"a.c", "abc", false, false, false, true, true},  {"b", "abc", false, false, false, true, false},
        {"b", "abc", false, true, false, true, true},     {"^B", "abc", true, true, false, true, false},
        {"A.C", "abc", true, false, false, true, true},   {"[", "abc", false, false, false, true, false},
        {"[", "abc", false, false, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            MatchString(GString(c.pattern), GString(c.text), c.ignoreCase, c.partial, c.negate, c.regex),
            c.result)
            << c.pattern << " / " << c.text;
    }
}

TEST(StringUtilitiesCompare, LooksLikeEmailAddress)
{
    struct Case {
        const char* text;
        bool result;
    };
    // A valid form needs text before and after the '@' and no space anywhere, trailing space
    // included; a second '@' at the end is accepted, as a@b@ shows.
    const Case cases[] = {
        {"a@b", true}, {"@b", false},  {"a@", false}, {"a @b", false},
        {"ab", false}, {"a@b@", true}, {"", false},   {"a@b ", false},
    };
    for (const Case& c : cases) {
        GString text(c.text);
        EXPECT_EQ(LooksLikeEmailAddress(text), c.result) << c.text;
    }
}

TEST(StringUtilitiesCompare, CompareLocalized)
{
    // Results are exactly -1, 0 or 1; with the last argument false case is ignored, with true abc
    // and ABC differ.
    EXPECT_EQ(CompareLocalized(GString("a"), GString("B"), false), -1);
    EXPECT_EQ(CompareLocalized(GString("B"), GString("a"), false), 1);
    EXPECT_EQ(CompareLocalized(GString("abc"), GString("ABC"), false), 0);
    EXPECT_NE(CompareLocalized(GString("abc"), GString("ABC"), true), 0);
    // Even when case counts, e plus a combining acute equals precomposed é, and the next line
    // shows é sorting before f although 0xE9 is above 'f'.
    EXPECT_EQ(CompareLocalized(Utf16(u"e\u0301"), Utf16(u"\u00e9"), true), 0);
    EXPECT_EQ(CompareLocalized(Utf16(u"\u00e9"), GString("f"), false), -1);
    EXPECT_EQ(CompareLocalized(GString(), GString(""), true), 0);
}

TEST(StringUtilitiesDecode, MarksAndByteOrders)
{
    struct Case {
        std::string bytes;
        std::u16string text;
        const char* encoding;
    };
    // Each row uses an empty candidate table. Marks choose UTF-16 in either byte order or UTF-8
    // and are not kept; trailing zero units or bytes are dropped, and the run between two escape
    // units in the fourth row is removed. Without a mark, zeros in alternating places choose
    // UTF-16 in the matching order, 7-bit text gives ASCII, and invalid UTF-8 falls to WinAnsi.
    const Case cases[] = {
        {std::string("\xff\xfe"
                     "A\0",
                     4),
         u"A", "utf16"},
        {std::string("\xfe\xff\0A", 4), u"A", "utf16"},
        {std::string("\xff\xfe"
                     "A\0B\0\0\0",
                     8),
         u"AB", "utf16"},
        {std::string("\xff\xfe"
                     "A\0\x1b\0"
                     "en\x1b\0"
                     "B\0",
                     12),
         u"AB", "utf16"},
        {"\xef\xbb\xbf"
         "a",
         u"a", "utf8"},
        {"\xef\xbb\xbf"
         "\xc3\xa9",
         u"\u00e9", "utf8"},
        {std::string("\0A\0B", 4), u"AB", "utf16"},
        {std::string("A\0B\0", 4), u"AB", "utf16"},
        {"plain text", u"plain text", "ascii"},
        {"\xe9t\xe9", u"\u00e9t\u00e9", "winansi"},
        {std::string("abc\0\0", 5), u"abc", "ascii"},
    };
    for (const Case& c : cases) {
        GString out;
        ASSERT_TRUE(DecodeText(Bytes(c.bytes), out, GTable<GEncoding*>())) << c.encoding;
        EXPECT_EQ(UnitsOf(out), c.text) << c.encoding;
        const std::string name = c.encoding;
        GEncoding* expected = name == "utf16"   ? static_cast<GEncoding*>(GUnicodeEncoding::GetDefault())
                              : name == "utf8"  ? static_cast<GEncoding*>(GUTF8Encoding::GetDefault())
                              : name == "ascii" ? static_cast<GEncoding*>(GASCIIEncoding::GetDefault())
                                                : static_cast<GEncoding*>(GWinAnsiEncoding::GetDefault());
        EXPECT_EQ(out.GetEncoding(), expected) << c.encoding;
    }
}

TEST(StringUtilitiesDecode, CandidatesAndFallBack)
{
    GTable<GEncoding*> macRoman;
    macRoman.Append(GMacRomanEncoding::GetDefault());
    GString out;
    ASSERT_TRUE(DecodeText(Bytes("\x8e"), out, macRoman));
    EXPECT_EQ(UnitsOf(out), u"\u00e9");
    EXPECT_EQ(out.GetEncoding(), GMacRomanEncoding::GetDefault());

    // Bytes with the zero pattern are only tried as UTF-16, and only when it is a candidate.
    EXPECT_FALSE(DecodeText(Bytes(std::string("\0A", 2)), out, macRoman));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(out.GetEncoding(), nullptr);

    // An empty table let 0xE9 bytes through as WinAnsi, but a table holding only ASCII refuses
    // them, so a non-empty table limits the choice to its entries.
    GTable<GEncoding*> ascii;
    ascii.Append(GASCIIEncoding::GetDefault());
    EXPECT_FALSE(DecodeText(Bytes("\xe9"), out, ascii));
    // An invalid UTF-8 text after a UTF-8 mark falls back to the candidates, mark included.
    GTable<GEncoding*> winAnsi;
    winAnsi.Append(GWinAnsiEncoding::GetDefault());
    ASSERT_TRUE(DecodeText(Bytes("\xef\xbb\xbf\xff"), out, winAnsi));
    EXPECT_EQ(UnitsOf(out), u"\u00ef\u00bb\u00bf\u00ff");
}

TEST(StringUtilitiesDecode, EncodeTextTakesTheFirstExactCandidate)
{
    GBuffer out;
    EXPECT_TRUE(EncodeText(Utf16(u"caf\u00e9"), out, GTable<GEncoding*>()));
    EXPECT_EQ(Text(out), "caf\xe9");
    GTable<GEncoding*> ascii;
    ascii.Append(GASCIIEncoding::GetDefault());
    // ASCII cannot hold é, so encoding fails and the buffer is left empty rather than partly
    // written.
    EXPECT_FALSE(EncodeText(Utf16(u"caf\u00e9"), out, ascii));
    EXPECT_EQ(out.GetLength(), 0);
    EXPECT_EQ(Text(GStringToGBuffer(Utf16(u"\u00e9"), GUTF8Encoding::GetDefault())), "\xc3\xa9");
}

TEST(StringUtilitiesScramble, HexFormRoundTrips)
{
    const std::u16string texts[] = {u"", u"a", u"p\u00e4ssw\u00f6rd \u2713", u"line\r\nbreak"};
    for (const std::u16string& text : texts) {
        // Each UTF-8 byte becomes two lower-case hex digits, then one '>' ends the form: the third
        // text is 14 UTF-8 bytes (ä and ö take 2, the check mark 3), giving 29 characters, and the
        // empty text gives just '>'.
        const GString hex = EncryptStringToHex(Utf16(text));
        EXPECT_EQ(hex.GetEncoding(), GASCIIEncoding::GetDefault());
        const std::string digits = Ascii(hex);
        const size_t utf8Length =
            static_cast<size_t>(Utf16(text).ToBuffer(GUTF8Encoding::GetDefault()).GetLength());
        ASSERT_EQ(digits.size(), 2 * utf8Length + 1);
        EXPECT_EQ(digits.back(), '>');
        EXPECT_EQ(digits.find_first_not_of("0123456789abcdef>"), std::string::npos);
        GString back = DecryptStringFromHex(hex);
        EXPECT_EQ(UnitsOf(back), text);
        EXPECT_EQ(back.GetEncoding(), GUTF8Encoding::GetDefault());
    }
}

TEST(StringUtilitiesScramble, BadHexGivesAnEmptyString)
{
    // An empty result with UTF-8 means empty input, while an empty result with no encoding means a
    // bad digit, so the encoding tells the two apart.
    GString fromMark = DecryptStringFromHex(GString(">"));
    EXPECT_TRUE(fromMark.IsEmpty());
    EXPECT_EQ(fromMark.GetEncoding(), GUTF8Encoding::GetDefault());
    GString bad = DecryptStringFromHex(GString("4x>"));
    EXPECT_TRUE(bad.IsEmpty());
    EXPECT_EQ(bad.GetEncoding(), nullptr);
    // Upper-case digits and white space decode as well.
    std::string spaced;
    // Each hex character is upper-cased and followed by a space; 'Hi' is two bytes, so five
    // characters grow to ten.
    for (char c : Ascii(EncryptStringToHex(GString("Hi"))))
        spaced += std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) + " ";
    EXPECT_EQ(Ascii(DecryptStringFromHex(GString(spaced.c_str()))), "Hi");
}

TEST(StringUtilitiesNames, MakeCopyName)
{
    struct Case {
        const char* name;
        unsigned maxUnits;
        const char* copy;
    };
    // A limit of 0 means none. A trailing ' (n)' or '(n)' is incremented with its spacing kept; a
    // zero-padded or non-numeric number, or a bare '(1)', gets ' (2)' appended. Under a limit the
    // base is cut: Report (10) would be 11 units against 10, so the space goes, and at 9 a letter
    // goes too.
    const Case cases[] = {
        {"Report", 0, "Report (2)"},
        {"Report (2)", 0, "Report (3)"},
        {"Report (9)", 0, "Report (10)"},
        {"Report (02)", 0, "Report (02) (2)"},
        {"Report(7)", 0, "Report(8)"},
        {"(1)", 0, "(1) (2)"},
        {"Report", 8, "Repo (2)"},
        {"Report", 10, "Report (2)"},
        {"Report (9)", 10, "Report(10)"},
        {"Report (9)", 9, "Repor(10)"},
        {"Report (x)", 0, "Report (x) (2)"},
        {"a)", 0, "a) (2)"},
        {"", 0, " (2)"},
        {"Report", 4, " (2)"},
    };
    for (const Case& c : cases) {
        GString name(c.name);
        MakeCopyName(name, c.maxUnits);
        EXPECT_EQ(Ascii(name), c.copy) << c.name << " max " << c.maxUnits;
    }
}

TEST(StringUtilitiesNames, CharacterClasses)
{
    struct Case {
        int kind;
        int32 ranges;
        int32 count;
        int32 inside;
        int32 outside;
    };
    // Kind 2 covers 0 through 0xFFFF and kind 3 is empty, its -1 skipping the membership check;
    // the six range sizes of kind 1 sum to 29088.
    const Case cases[] = {
        {0, 1, 26, 'Q', 'q'},
        {1, 6, 128 + 256 + 7168 + 20992 + 512 + 32, 0x4E00, 0x3100},
        {2, 1, 65536, 0xFFFF, 0x10000},
        {3, 0, 0, -1, 'A'},
    };
    for (const Case& c : cases) {
        const GRangeSet set = MakeCharacterClass(c.kind);
        EXPECT_EQ(set.GetRangeCount(), c.ranges) << c.kind;
        EXPECT_EQ(set.Count(), c.count) << c.kind;
        if (c.inside >= 0) {
            EXPECT_TRUE(set.Contains(c.inside)) << c.kind;
        }
        EXPECT_FALSE(set.Contains(c.outside)) << c.kind;
    }
}

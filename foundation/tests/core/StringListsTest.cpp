/*
 * Tests the GStringUtilities helpers that split, join, replace, trim, escape, quote and unescape
 * GString values. Split results are read back through AsciiOfEach, which also expects every piece
 * in the default Unicode encoding. The split cases all reuse one output table, so SplitString has
 * to drop whatever an earlier call left in it.
 */
#include "foundation/tests/TestStrings.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GStringUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GStringUtilities;
using foundationtest::Ascii;
using foundationtest::UnitsOf;
using foundationtest::Utf16;

namespace {

// Collects each piece as ASCII so that a case can compare the whole result with a plain string
// vector.
std::vector<std::string> AsciiOfEach(GTable<GString>& list)
{
    std::vector<std::string> pieces;
    for (GString& piece : list) {
        pieces.push_back(Ascii(piece));
        EXPECT_EQ(piece.GetEncoding(), GUnicodeEncoding::GetDefault());
    }
    return pieces;
}

}  // namespace

TEST(StringUtilitiesSplit, PiecesWithAndWithoutEmptyOnes)
{
    struct Case {
        const char* text;
        const char* separator;
        bool keepEmpty;
        std::vector<std::string> pieces;
    };
    // With keepEmpty true, every separator boundary yields a piece: "/a//b/" gives five pieces
    // including the empty ends, and an empty text gives one empty piece. With keepEmpty false, all
    // empty pieces drop. Separators match left to right without overlap, so "a:::b" split by "::"
    // gives "a" and ":b". An empty separator leaves the text whole.
    const Case cases[] = {
        {"/a//b/", "/", true, {"", "a", "", "b", ""}},
        {"/a//b/", "/", false, {"a", "b"}},
        {"", "/", true, {""}},
        {"", "/", false, {}},
        {"abc", "/", false, {"abc"}},
        {"a::b::::c", "::", true, {"a", "b", "", "c"}},
        {"a::b::::c", "::", false, {"a", "b", "c"}},
        {"a:::b", "::", true, {"a", ":b"}},
        {"ab", "", true, {"ab"}},
    };
    // The stale entry, and each case's pieces, must be gone after the next call, since the same
    // table is passed every time.
    GTable<GString> out;
    out.Append(GString("stale"));
    for (const Case& c : cases) {
        SplitString(GString(c.text), GString(c.separator), out, c.keepEmpty);
        EXPECT_EQ(AsciiOfEach(out), c.pieces) << '"' << c.text << "\" by \"" << c.separator << '"';
    }
}

TEST(StringUtilitiesSplit, SplitsUtf16AndMixedEncodings)
{
    GTable<GString> out;
    // Splitting UTF-16 text by a non-ASCII arrow separator is expected to give both halves with
    // their accents intact.
    SplitString(Utf16(u"\u00e9t\u00e9\u2192hiver"), Utf16(u"\u2192"), out, false);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(UnitsOf(out[0]), u"\u00e9t\u00e9");
    EXPECT_EQ(UnitsOf(out[1]), u"hiver");
}

TEST(StringUtilitiesJoin, KeepsTheEncodingOfASinglePart)
{
    GTable<GString> parts;
    GString out("stale");
    // Joining no parts empties the output and leaves it with no encoding.
    JoinStrings(parts, GString("/"), out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(out.GetEncoding(), nullptr);

    parts.Append(GString("one"));
    // A single part is copied as is and stays ASCII even though the separator is UTF-16. With more
    // parts, an empty part still gets separators on both sides.
    JoinStrings(parts, Utf16(u"/"), out);
    EXPECT_EQ(Ascii(out), "one");
    EXPECT_EQ(out.GetEncoding(), GASCIIEncoding::GetDefault());

    parts.Append(Utf16(u"tw\u00f6"));
    parts.Append(GString(""));
    parts.Append(GString("3"));
    JoinStrings(parts, GString(", "), out);
    EXPECT_EQ(UnitsOf(out), u"one, tw\u00f6, , 3");
}

TEST(StringUtilitiesReplace, PairsApplyInOrder)
{
    // Pairs apply in table order, each over the whole text. "a-aX" becomes "aa-aaX", the empty
    // search pair changes nothing, and "aaa" is absent. For "aaa", the first pair gives "aaaaaa"
    // and the third pair then gives "bb".
    GTable<GStringPair> pairs;
    pairs.Append(GStringPair{GString("a"), GString("aa")});
    pairs.Append(GStringPair{GString(""), GString("x")});
    pairs.Append(GStringPair{GString("aaa"), GString("b")});
    GString text("a-aX");
    ReplaceStrings(text, pairs);
    EXPECT_EQ(Ascii(text), "aa-aaX");
    GString more("aaa");
    ReplaceStrings(more, pairs);
    EXPECT_EQ(Ascii(more), "bb");
}

TEST(StringUtilitiesTrim, WhiteSpaceSetAndEmptyResults)
{
    struct Case {
        const char* text;
        const char* left;
        const char* right;
    };
    // Per these results, tab, space, CR, LF, vertical tab and backspace are trimmed, but form feed
    // is not. That is why "\t x\x0c" keeps its trailing form feed.
    const Case cases[] = {
        {"\t x\x0c", "x\x0c", "\t x\x0c"},
        {"x\b", "x\b", "x"},
        {"   ", "", ""},
        {"\r\n\x0b"
         "a b\x0b\n\r",
         "a b\x0b\n\r",
         "\r\n\x0b"
         "a b"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        GString left(c.text);
        GString right(c.text);
        TrimLeft(left);
        TrimRight(right);
        EXPECT_EQ(Ascii(left), c.left) << '"' << c.text << '"';
        EXPECT_EQ(Ascii(right), c.right) << '"' << c.text << '"';
        // A result trimmed to nothing has no encoding, while any other result keeps one.
        EXPECT_EQ(left.GetEncoding() == nullptr, *c.left == '\0');
        EXPECT_EQ(right.GetEncoding() == nullptr, *c.right == '\0');
    }
    EXPECT_TRUE(IsWhiteSpace(static_cast<unsigned short>(8)));
    EXPECT_FALSE(IsWhiteSpace(static_cast<unsigned short>(12)));
    EXPECT_FALSE(IsWhiteSpace(static_cast<unsigned short>(0xA0)));
    // 0xA0 does not count as white space, whether given as a 16-bit unit or as a char.
    EXPECT_FALSE(IsWhiteSpace('\xa0'));
}

TEST(StringUtilitiesEscape, EscapeQuoteAndBack)
{
    struct Case {
        const char* text;
        const char* escaped;
        const char* quoted;
    };
    // Escaping drops CR, writes LF as \n, and backslash-escapes quotes, backslashes and tabs.
    // Quoting escapes the same way, wraps the text in double quotes and is expected to give the
    // default Unicode encoding.
    const Case cases[] = {
        {"a\r\nb", "a\\nb", "\"a\\nb\""},
        {"a\"b", "a\\\"b", "\"a\\\"b\""},
        {"c:\\t\tx", "c:\\\\t\\tx", "\"c:\\\\t\\tx\""},
        {"\n\n\r", "\\n\\n", "\"\\n\\n\""},
        {"", "", "\"\""},
    };
    for (const Case& c : cases) {
        GString escaped(c.text);
        GString quoted(c.text);
        EscapeString(escaped);
        QuoteString(quoted);
        EXPECT_EQ(Ascii(escaped), c.escaped) << c.text;
        EXPECT_EQ(Ascii(quoted), c.quoted) << c.text;
        EXPECT_EQ(quoted.GetEncoding(), GUnicodeEncoding::GetDefault());
    }
    GString text("a\\\"b\\'c\\\\d\\te\\xf");
    UnescapeString(text);
    EXPECT_EQ(Ascii(text), "a\"b'c\\d\te\\xf");

    GString lines("a\r\nb\nc\rd");
    // Each of CRLF, LF and lone CR becomes a single '@'.
    ReplaceLineEnds(lines);
    EXPECT_EQ(Ascii(lines), "a@b@c@d");
}

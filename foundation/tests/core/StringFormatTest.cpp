/*
 * Checks GString placeholder formatting and counting, and substring, search, insert, remove and
 * replace calls at and past the string ends, through the StringTest fixture. FormattedString
 * builds a table of pointers to argument strings and formats a copy of the pattern with it. The
 * cases then compare the resulting UTF-16 units and the encoding. Several checks expect a result,
 * or the string itself after a position operation, to be in the default Unicode encoding.
 */
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTestSupport.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"

#include <vector>

using foundationtest::UnitsOf;
using foundationtest::Utf16;

namespace {

// The arguments are all built into their own vector before any pointer is taken, so no later
// emplace_back can move them and the addresses in the table stay valid while Format reads them.
// Inserting at GetCount appends each pointer in argument order, so %1 maps to the first argument.
GString FormattedString(const GString& pattern, const std::vector<std::string>& arguments)
{
    std::vector<GString> strings;
    for (const std::string& argument : arguments)
        strings.emplace_back(argument.c_str());
    GTable<const GString*> table;
    for (const GString& argument : strings)
        table.Insert(table.GetCount(), &argument);
    GString result = pattern;
    result.Format(table);
    return result;
}

}  // namespace

TEST_F(StringTest, FormatPlaceholders)
{
    struct Case {
        const char* pattern;
        std::vector<std::string> arguments;
        std::u16string expected;
    };
    // A placeholder with no argument stays as written ("%1 of %2" with one argument keeps "%2").
    // Only one digit is read, so "%10" with "x" gives "x0". %s counts on its own, so "%1%s" with
    // "a" and "b" gives "aa". In "%%1" the first % stays and %1 is replaced, giving "%a". Argument
    // text is not scanned again, so "%1" with "%2" gives "%2".
    const std::vector<Case> cases = {
        {"%1 of %2", {"3", "7"}, u"3 of 7"},
        {"%1 of %2", {"3"}, u"3 of %2"},
        {"%3", {"a", "b"}, u"%3"},
        {"%s-%s-%s", {"a", "b"}, u"a-b-%s"},
        {"%2%1", {"a", "b"}, u"ba"},
        {"%1%s", {"a", "b"}, u"aa"},
        {"%1 %1", {"r"}, u"r r"},
        {"%10", {"x"}, u"x0"},
        {"100%", {"x"}, u"100%"},
        {"%", {"x"}, u"%"},
        {"%0", {"x"}, u"%0"},
        {"%%1", {"a"}, u"%a"},
        {"%1", {"%2"}, u"%2"},
        {"%1%2", {"%2", "b"}, u"%2b"},
        {"", {"a"}, u""},
        {"no placeholders", {}, u"no placeholders"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].pattern);
        GString result = FormattedString(GString(cases[i].pattern), cases[i].arguments);
        EXPECT_EQ(result.GetEncoding(), GUnicodeEncoding::GetDefault());
        EXPECT_EQ(UnitsOf(result), cases[i].expected);
    }
    // A default-constructed pattern still gives an empty result in the default Unicode encoding.
    GString none = FormattedString(GString(), {"a"});
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetEncoding(), GUnicodeEncoding::GetDefault());
}

TEST_F(StringTest, FormatConvenienceForms)
{
    GString one("<%1>");
    EXPECT_EQ(UnitsOf(one.Format1(Utf16(u"\u00E9"))), u"<\u00E9>");
    GString two("%2/%1");
    EXPECT_EQ(UnitsOf(two.Format2(GString("a"), GString("b"))), u"b/a");
    GString three("%s%s%s");
    EXPECT_EQ(UnitsOf(three.Format3(GString("x"), GString("y"), GString("z"))), u"xyz");
    GString list("%1-%2");
    const GString a("a"), b("b");
    // FormatList reads argument pointers up to the terminating nullptr; with nothing before it, as
    // in the next case, "%1" is left unchanged.
    EXPECT_EQ(UnitsOf(list.FormatList(&a, &b, nullptr)), u"a-b");
    GString empty("%1");
    EXPECT_EQ(UnitsOf(empty.FormatList(nullptr)), u"%1");
}

TEST_F(StringTest, CountPlaceholders)
{
    // The expected 4 are %1, %s, the %1 inside "%%1" and %9; "%%", "%0" and the trailing % are not
    // counted.
    EXPECT_EQ(GString("%1 %s %% %0 %%1 %9%").CountPlaceholders(), 4);
    EXPECT_EQ(GString("").CountPlaceholders(), 0);
    GString ascii("%1%s");
    EXPECT_EQ(ascii.CountPlaceholders(), 2);
    EXPECT_EQ(ascii.GetEncoding(), GUnicodeEncoding::GetDefault());  // as every position operation
}

TEST_F(StringTest, SubStringAtAndPastTheEnds)
{
    struct Case {
        int start;
        int count;
        std::u16string expected;
    };
    // Starts at or past the length of 3 give empty results. A count of -1, or one running past the
    // end, is cut to what remains: start 1 with count 10 gives "bc".
    const std::vector<Case> cases = {
        {1, -1, u"bc"}, {1, 10, u"bc"}, {3, 1, u""}, {5, 1, u""}, {0, 0, u""}, {0, 3, u"abc"}, {2, 1, u"c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        GString text("abc");
        GString part = text.SubString(c.start, c.count);
        EXPECT_EQ(part.GetEncoding(), GUnicodeEncoding::GetDefault());
        EXPECT_EQ(UnitsOf(part), c.expected);
        GString copy;
        text.CopySubString(copy, c.start, c.count);
        EXPECT_EQ(UnitsOf(copy), c.expected);
        EXPECT_EQ(text.GetEncoding(), GUnicodeEncoding::GetDefault());
    }
    GString decomposed = Utf16(u"xe\u0301", false);
    EXPECT_EQ(UnitsOf(decomposed.SubString(1, -1)), u"\u00E9");
    GString copy;
    decomposed.CopySubString(copy, 1, -1);
    EXPECT_EQ(UnitsOf(copy), u"e\u0301");
}

TEST_F(StringTest, FindAtAndPastTheEnds)
{
    struct Case {
        std::u16string text;
        std::u16string what;
        int start;
        int expected;
    };
    // An empty needle is found at 0 even from start 50. A start of 3 on "abc" finds nothing.
    // Searching "abab" for "ab" from 1 finds the second copy at 2.
    const std::vector<Case> cases = {
        {u"abc", u"", 50, 0},     {u"abc", u"c", 3, -1}, {u"abc", u"c", 2, 2},   {u"abc", u"bc", 0, 1},
        {u"abc", u"abcd", 0, -1}, {u"", u"a", 0, -1},    {u"abab", u"ab", 1, 2}, {u"", u"", 0, 0},
    };
    for (const Case& c : cases) {
        GString text = Utf16(c.text);
        EXPECT_EQ(text.Find(Utf16(c.what), c.start), c.expected);
    }
    GString ascii("a.b");
    EXPECT_EQ(ascii.Find(GString("."), 0), 1);
    EXPECT_EQ(ascii.GetEncoding(), GUnicodeEncoding::GetDefault());
}

TEST_F(StringTest, UnitSearches)
{
    GString text("(a)(b)");
    // In "(a)(b)", '(' is at 0 and 3 and ')' at 2 and 5. FindLastChar searches backward from its
    // start, so from 2 it finds 0 and from 100 it finds 3.
    EXPECT_EQ(text.FindChar('(', 1), 3);
    EXPECT_EQ(text.FindChar('(', 6), -1);
    EXPECT_EQ(text.FindLastChar('(', 100), 3);
    EXPECT_EQ(text.FindLastChar('(', 2), 0);
    EXPECT_EQ(text.FindLastChar('x', 100), -1);
    const unsigned short brackets[] = {')', 'b'};
    // With the set {')', 'b'}, FindAnyOf finds ')' at 2 first; a set length of 0 matches nothing.
    EXPECT_EQ(text.FindAnyOf(brackets, 2, 0), 2);
    EXPECT_EQ(text.FindAnyOf(brackets, 0, 0), -1);
    EXPECT_EQ(text.FindNotChar('(', 0), 1);
    // FindNotAnyOf skips units in the set. From 2, ')' is skipped and 3 is returned. From 4, 'b'
    // and ')' fill the rest, giving -1. An empty set returns the start itself, and a start equal
    // to the length 6 gives -1.
    EXPECT_EQ(text.FindNotAnyOf(brackets, 2, 2), 3);
    EXPECT_EQ(text.FindNotAnyOf(brackets, 2, 4), -1);
    EXPECT_EQ(text.FindNotAnyOf(brackets, 0, 2), 2);
    EXPECT_EQ(text.FindNotAnyOf(brackets, 2, 6), -1);
}

TEST_F(StringTest, InsertAtAndPastTheEnds)
{
    struct Case {
        int index;
        const char* inserted;
        std::u16string expected;
    };
    // An index equal to the length 3 appends, index 4 past it leaves the string unchanged, and an
    // empty insertion changes nothing.
    const std::vector<Case> cases = {
        {0, "X", u"Xabc"}, {3, "X", u"abcX"}, {4, "X", u"abc"}, {1, "", u"abc"}, {1, "XY", u"aXYbc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        GString text("abc");
        text.Insert(c.index, GString(c.inserted));
        EXPECT_EQ(UnitsOf(text), c.expected);
    }
    GString text("ab");
    text.InsertChar(2, 'c');
    EXPECT_EQ(UnitsOf(text), u"abc");
    // InsertChar at 4, past the length 3, is ignored in the same way.
    text.InsertChar(4, 'd');
    EXPECT_EQ(UnitsOf(text), u"abc");
}

TEST_F(StringTest, RemoveAndReplace)
{
    GString text("abcdef");
    text.Remove(1, 2);
    EXPECT_EQ(UnitsOf(text), u"adef");
    // A count running past the end removes up to the end: from "adef", start 3 with count 10 drops
    // only "f".
    text.Remove(3, 10);
    EXPECT_EQ(UnitsOf(text), u"ade");

    GString doubled("aXa");
    GString find("a"), with("aa");
    // Replacement text is not searched again: each "a" in "aXa" becomes "aa" once, giving "aaXaa".
    // Starting at 1 leaves the first "a" alone.
    EXPECT_TRUE(doubled.ReplaceAll(0, find, with));
    EXPECT_EQ(UnitsOf(doubled), u"aaXaa");

    GString later("aXa");
    EXPECT_TRUE(later.ReplaceAll(1, find, with));
    EXPECT_EQ(UnitsOf(later), u"aXaa");

    GString ascii("abc");
    GString nothing(""), other("z");
    // An empty search string returns false and the string stays in ASCII.
    EXPECT_FALSE(ascii.ReplaceAll(0, nothing, other));
    EXPECT_EQ(ascii.GetEncoding(), GASCIIEncoding::GetDefault());

    GString missing("abc"), absent("q");
    EXPECT_FALSE(missing.ReplaceAll(0, absent, other));

    GString chars("a-b-c");
    // ReplaceChar from 2 changes only the second '-'. Replacing 'a' by 'a' still returns true,
    // while a character that is absent returns false.
    EXPECT_TRUE(chars.ReplaceChar(2, '-', '+'));
    EXPECT_EQ(UnitsOf(chars), u"a-b+c");
    EXPECT_TRUE(chars.ReplaceChar(0, 'a', 'a'));
    EXPECT_FALSE(chars.ReplaceChar(0, 'z', 'y'));
}

/*
 * Checks the regex helpers over byte buffers and strings: whole-text match against search, partial
 * matches that could still complete, replacement with group references, and group capture into
 * tables. Each table-driven test loops over its cases and tags any failure with the pattern. The
 * cases pin down edge behaviour such as the empty text, newlines, embedded zero bytes and
 * case-insensitive overloads. The last test shows that a bad pattern throws and that group capture
 * empties its output table even then.
 */
#include "foundation/tests/TestBytes.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTestSupport.h"

#include "foundation/core/GRegex.h"

#include <boost/regex.hpp>

#include <vector>

using foundationtest::Bytes;
using foundationtest::Text;
using foundationtest::TextOfEach;
using foundationtest::UnitsOf;
using foundationtest::Utf16;

namespace {

// Converts each captured string to UTF-16 units so a whole table of groups can be compared in one
// vector expression.
std::vector<std::u16string> UnitsOfEach(const GTable<GString>& table)
{
    std::vector<std::u16string> texts;
    for (int i = 0; i < table.GetCount(); ++i)
        texts.push_back(UnitsOf(table[i]));
    return texts;
}

}  // namespace

TEST_F(StringTest, RegexMatchAndSearch)
{
    struct Case {
        std::string text;
        std::string pattern;
        bool match;
        bool search;
    };
    // '.' crosses a newline, yet '^ab$' is found after one, so the anchors work per line. With a
    // zero byte in the text, 'ab' matches the whole text and 'cd', which lies after the zero, is
    // found by neither call.
    const std::vector<Case> cases = {
        {"abc", "b", false, true},
        {"abc", "a.c", true, true},
        {"", "", true, true},
        {"a\nb", "a.b", true, true},
        {"x\nab", "^ab$", false, true},
        {std::string("ab\0cd", 5), "ab", true, true},
        {std::string("ab\0cd", 5), "cd", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegexMatch(Bytes(c.text), Bytes(c.pattern)), c.match) << c.pattern;
        EXPECT_EQ(RegexSearch(Bytes(c.text), Bytes(c.pattern)), c.search) << c.pattern;
    }
    // Partial matching accepts text that is a prefix of some possible match: '12' could still grow
    // into three digits, '1a' never can.
    EXPECT_TRUE(RegexMatchPartial(Bytes("12"), Bytes("[0-9]{3}")));
    EXPECT_FALSE(RegexMatchPartial(Bytes("1a"), Bytes("[0-9]{3}")));
}

TEST_F(StringTest, RegexReplaceWithGroupsAndEmptyMatches)
{
    struct Case {
        std::string text;
        std::string pattern;
        std::string format;
        std::string expected;
    };
    // An empty match leaves the text unchanged ('x*' on 'abc'). 'a*' on 'aaa' yields one
    // replacement and none for the empty match at the end. '$&' inserts the whole match and '$$' a
    // literal dollar.
    const std::vector<Case> cases = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"abc", "x*", "!", "abc"},
        {"ab-cd", "(\\w+)-(\\w+)", "$2+$1", "cd+ab"},
        {"ab", "b", "[$&]$$", "a[b]$"},
        {"aaa", "a*", "<$&>", "<aaa>"},
        {"k=v;x=y", "(\\w)=(\\w)", "$2=$1", "v=k;y=x"},
    };
    for (const Case& c : cases) {
        GBuffer result = RegexReplace(Bytes(c.text), Bytes(c.pattern), Bytes(c.format));
        EXPECT_EQ(Text(result), c.expected) << c.pattern;
    }
}

TEST_F(StringTest, RegexGroups)
{
    GTable<GString> groups;
    EXPECT_TRUE(RegexMatchGroups(GString("key=value"), "(\\w+)=(\\w+)", groups));
    EXPECT_EQ(UnitsOfEach(groups), (std::vector<std::u16string>{u"key=value", u"key", u"value"}));

    // A group that took no part in the match still takes its slot as an empty string, so indices
    // stay aligned with the groups of the pattern.
    EXPECT_TRUE(RegexMatchGroups(GString("b"), "(a)|(b)", groups));
    EXPECT_EQ(UnitsOfEach(groups), (std::vector<std::u16string>{u"b", u"", u"b"}));

    // A failed match leaves the table empty. The overload given false matches 'ABC' against 'abc',
    // so that argument switches case sensitivity off.
    EXPECT_FALSE(RegexMatchGroups(GString("ABC"), "abc", groups));
    EXPECT_EQ(groups.GetCount(), 0);
    EXPECT_TRUE(RegexMatchGroups(GString("ABC"), "abc", false, groups));
    // Searching UTF-16 text finds whole characters, so \S+ covers both accented letters and the
    // captured group holds the full word.
    EXPECT_TRUE(RegexSearchGroups(Utf16(u"x \u00E9t\u00E9 y"), "\\s(\\S+)\\s", groups));
    EXPECT_EQ(UnitsOfEach(groups), (std::vector<std::u16string>{u" \u00E9t\u00E9 ", u"\u00E9t\u00E9"}));
    EXPECT_FALSE(RegexSearchGroups(GString("ABC"), "b", groups));
    EXPECT_TRUE(RegexSearchGroups(GString("ABC"), "b", false, groups));

    GTable<GBuffer> bytes;
    // The byte-buffer group search reaches past the zero byte to find 'cd', unlike RegexMatch and
    // RegexSearch in the first test.
    EXPECT_TRUE(RegexSearchGroups(Bytes(std::string("ab\0cd", 5)), "c(d)", bytes));
    EXPECT_EQ(TextOfEach(bytes), (std::vector<std::string>{"cd", "d"}));
    EXPECT_FALSE(RegexSearchGroups(Bytes("xyz"), "q", bytes));
    EXPECT_EQ(bytes.GetCount(), 0);
}

TEST_F(StringTest, InvalidRegexPattern)
{
    EXPECT_FALSE(IsValidRegex(Bytes("(")));
    EXPECT_TRUE(IsValidRegex(Bytes("a+")));
    // RegexReplace need only throw some std::runtime_error; boost::regex_error derives from it.
    EXPECT_THROW(RegexMatch(Bytes("a"), Bytes("(")), boost::regex_error);
    EXPECT_THROW(RegexReplace(Bytes("a"), Bytes("[a"), Bytes("b")), std::runtime_error);
    GTable<GString> groups;
    // The stale entry shows the output table is emptied even when the call throws.
    groups.Insert(0, GString("stale"));
    EXPECT_THROW(RegexSearchGroups(GString("a"), "(", groups), boost::regex_error);
    EXPECT_EQ(groups.GetCount(), 0);
}

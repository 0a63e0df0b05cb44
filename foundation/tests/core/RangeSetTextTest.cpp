/*
 * Checks the text side of GRangeSet. Format writes every range with the given separators and
 * offset, replacing the output. FormatSummary falls back to a first-to-last span when there are
 * more ranges than the limit. Parse accepts text in any GString encoding.
 */
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/RangeSetTestSupport.h"

#include "foundation/core/GString.h"

#include <gtest/gtest.h>

using foundationtest::Ascii;
using foundationtest::Utf16;
using rangesettest::Describe;
using rangesettest::Ranges;

TEST(RangeSetText, FormatWithOffsetsAndSeparators)
{
    struct Case {
        GRangeSet set;
        int32 offset;
        const char* itemSeparator;
        const char* rangeSeparator;
        const char* text;
    };
    // The offset is added to from-end counts as well as plain values, so R2 prints as R3 with
    // offset 1, and a from-end range prints its smaller count first.
    const Case cases[] = {
        {GRangeSet("1-3,5,R2"), 0, ",", "-", "1-3,5,R2"},
        {GRangeSet("1-3,5,R2"), 1, ",", "-", "2-4,6,R3"},
        {GRangeSet("7-"), 0, ",", "-", "7-"},
        {GRangeSet("-"), 0, ",", "-", "-"},
        {GRangeSet("--4"), 0, ",", "-", "--4"},
        {GRangeSet("R3-R1,9"), 0, ",", "-", "R1-R3,9"},
        {GRangeSet("R2-"), 0, ",", "-", "R2-"},
        {GRangeSet("1-3,9"), 0, "; ", " to ", "1 to 3; 9"},
        {GRangeSet(), 0, ",", "-", ""},
    };
    for (const Case& c : cases) {
        GString out("stale");
        c.set.Format(out, c.offset, GString(c.itemSeparator), GString(c.rangeSeparator));
        EXPECT_EQ(Ascii(out), c.text) << Describe(c.set);
    }
}

TEST(RangeSetText, FormatSummaryGivesTheSpan)
{
    const GRangeSet set = Ranges({{1, 3}, {5, 6}});
    struct Case {
        int32 maxRanges;
        const char* text;
    };
    const Case cases[] = {{1, "1..6"}, {0, "1..6"}, {2, "1-3,5-6"}, {5, "1-3,5-6"}};
    for (const Case& c : cases) {
        GString out;
        set.FormatSummary(out, c.maxRanges, GString(".."), 0, GString(","), GString("-"));
        EXPECT_EQ(Ascii(out), c.text) << c.maxRanges;
    }
    GString out;
    // The duplicate range merges into one single value, which prints without a span separator; the
    // offset of 10 turns 4 into 14.
    Ranges({{4, 4}, {4, 4}}).FormatSummary(out, 0, GString(".."), 10, GString(","), GString("-"));
    EXPECT_EQ(Ascii(out), "14");
}

TEST(RangeSetText, SummaryOfAnEmptySetIsEmptyForAnyLimit)
{
    for (int32 maxRanges : {-1, 0, 3}) {
        GString out("stale");
        GRangeSet().FormatSummary(out, maxRanges, GString(".."), 0, GString(","), GString("-"));
        EXPECT_EQ(Ascii(out), "") << maxRanges;
    }
}

TEST(RangeSetText, ParsesStringsInAnyEncoding)
{
    GRangeSet set;
    EXPECT_EQ(set.Parse(Utf16(u"2-4, r1")), 0);
    EXPECT_EQ(Describe(set), "[2,4][R1,R1]");
    // The en dash is outside the alphabet, so Parse returns 1.
    EXPECT_EQ(set.Parse(Utf16(u"1\u20132")), 1);
    EXPECT_EQ(Describe(GRangeSet(GString("5-"))), "[5,-]");
}

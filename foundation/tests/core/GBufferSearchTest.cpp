/*
 * Pins the search methods of GBuffer: byte patterns, single bytes, byte sets and 16-bit units,
 * both forwards and backwards. Results are positions, or -1 when nothing is found, and the cases
 * probe empty patterns and sets, starts that are negative or past the end, and matches at the last
 * possible position. With the wide flag, or for the unit methods, positions count in two-byte
 * units and a match must start on a unit boundary.
 */
#include "foundation/core/GBuffer.h"

#include "foundation/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using foundationtest::Bytes;
using foundationtest::UnitBuffer;

namespace {

// One Find call and its expected result; wide selects unit-aligned search, in which start and
// result count in units.
struct FindCase {
    GBuffer text;
    GBuffer what;
    int32 start;
    bool wide;
    int32 expected;
};

TEST(BufferSearchTest, Find)
{
    // A negative start counts as 0, and an empty pattern is found at 0 whatever the start.
    const std::vector<FindCase> cases = {
        {GBuffer(), GBuffer(), 5, false, 0},  // an empty pattern is found at 0, even in an empty buffer
        {GBuffer("abc"), GBuffer(), 7, false, 0},
        {GBuffer(), GBuffer("a"), 0, false, -1},
        {GBuffer("ab"), GBuffer("abc"), 0, false, -1},  // longer than the buffer
        {GBuffer("abcabc"), GBuffer("bc"), 0, false, 1},
        {GBuffer("abcabc"), GBuffer("bc"), 2, false, 4},
        {GBuffer("abcabc"), GBuffer("bc"), 5, false, -1},
        {GBuffer("abcabc"), GBuffer("bc"), -3, false, 1},
        {GBuffer("abcabc"), GBuffer("abc"), 3, false, 3},  // the last candidate
        {GBuffer("abcabc"), GBuffer("abc"), 4, false, -1},
        {Bytes(std::string("a\0b\0a", 5)), Bytes(std::string("\0a", 2)), 0, false, 3},
        {UnitBuffer(u"ABAB"), UnitBuffer(u"B"), 0, true, 1},
        {UnitBuffer(u"ABAB"), UnitBuffer(u"B"), 2, true, 3},
        {UnitBuffer(u"ABAB"), UnitBuffer(u"AB"), 1, true, 2},
        {UnitBuffer(u"ABAB"), UnitBuffer(u"ABABA"), 0, true, -1},
        {UnitBuffer(u"\u4100\u0042"), Bytes("\x41\x42"), 0, true, -1},  // bytes across two units
        {UnitBuffer(u"\u4100\u0042\u4241"), Bytes("\x41\x42"), 0, true, 2},
        {UnitBuffer(u"\u4100\u0042"), Bytes("\x41\x42"), 0, false, 1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const FindCase& c = cases[i];
        EXPECT_EQ(c.text.Find(c.what, c.start, c.wide), c.expected) << "case " << i;
    }
}

TEST(BufferSearchTest, SingleValuesAndSets)
{
    const GBuffer text("hello world");
    EXPECT_EQ(text.FindChar('o'), 4);
    EXPECT_EQ(text.FindChar('o', 5), 7);
    EXPECT_EQ(text.FindChar('o', 11), -1);
    EXPECT_EQ(text.FindChar('z'), -1);
    // For the set searches the second argument is the set's length and the third the start, so
    // "wr" with length 0 is an empty set that matches nothing.
    EXPECT_EQ(text.FindFirstOf("wr", 2), 6);
    EXPECT_EQ(text.FindFirstOf("wr", 2, 7), 8);
    EXPECT_EQ(text.FindFirstOf("wr", 0), -1);
    EXPECT_EQ(text.FindFirstNotOf("hel", 3), 4);
    EXPECT_EQ(text.FindFirstNotOf("hel", 3, 2), 4);
    // With an empty set every byte counts as "not of" it, so the start itself is returned unless
    // it is at the end.
    EXPECT_EQ(text.FindFirstNotOf("x", 0, 3), 3);
    EXPECT_EQ(text.FindFirstNotOf("x", 0, 11), -1);
    EXPECT_EQ(GBuffer("aaa").FindFirstNotOf("a", 1), -1);
    // FindLastChar searches backwards from the given start, clamped to the buffer; a start of 6
    // skips the 'o' at 7 and finds the one at 4.
    EXPECT_EQ(text.FindLastChar('o', 100), 7);
    EXPECT_EQ(text.FindLastChar('o', 6), 4);
    EXPECT_EQ(text.FindLastChar('o', 3), -1);
    EXPECT_EQ(text.FindLastChar('h', -1), -1);
    EXPECT_EQ(GBuffer().FindLastChar('h', 5), -1);
}

TEST(BufferSearchTest, UnitsCountInUnits)
{
    const GBuffer text = UnitBuffer(u"a\u20ACb\u20AC");
    const uint16 euroAndB[] = {0x20AC, u'b'};
    const uint16 a[] = {u'a'};
    EXPECT_EQ(text.FindUnit(0x20AC), 1);
    EXPECT_EQ(text.FindUnit(0x20AC, 2), 3);
    EXPECT_EQ(text.FindUnit(0x20AC, 4), -1);
    // Units compare as whole values, so the byte-swapped 0xAC20 does not match.
    EXPECT_EQ(text.FindUnit(0xAC20), -1);
    EXPECT_EQ(text.FindFirstOfUnits(euroAndB, 2, 0), 1);
    EXPECT_EQ(text.FindFirstOfUnits(euroAndB, 0, 0), -1);
    EXPECT_EQ(text.FindFirstNotOfUnits(a, 1, 0), 1);
    // From unit 1 every remaining unit is the euro sign or 'b', so nothing lies outside the set.
    EXPECT_EQ(text.FindFirstNotOfUnits(euroAndB, 2, 1), -1);
    EXPECT_EQ(text.FindFirstNotOfUnits(a, 0, 3), 3);
    EXPECT_EQ(text.FindFirstNotOfUnits(a, 0, 4), -1);
    EXPECT_EQ(text.FindLastUnit(0x20AC, 9), 3);
    EXPECT_EQ(text.FindLastUnit(0x20AC, 2), 1);
    EXPECT_EQ(text.FindLastUnit(u'a', -1), -1);
    GBuffer appended;
    appended.AppendUnit(0x20AC);
    // AppendUnit writes the unit in the same layout FindUnit reads, so it is found at unit 0.
    EXPECT_EQ(appended.FindUnit(0x20AC), 0);
}

}  // namespace

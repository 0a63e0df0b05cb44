/*
 * Tests GRangeSet, a sorted set of integer ranges whose bounds are plain numbers, counts from the
 * end written Rn, or open. The cases cover parsing the text form and its result codes, and merging
 * on insert. They also cover mixing the two bound kinds before the total is known and resolving
 * from-end bounds against a total. Queries, intersection, comparison and copying are checked too,
 * each result read back through Describe, which prints the stored ranges in order.
 */
#include "foundation/tests/core/RangeSetTestSupport.h"

#include "foundation/core/GBuffer.h"

#include <gtest/gtest.h>

#include <ostream>

using rangesettest::Describe;
using rangesettest::Ranges;

TEST(RangeSet, ParsesItemsRangesAndBoundsFromTheEnd)
{
    // The result field is what Parse returns. It is 0 for text read in full, and 2 for a syntax
    // error, where ranges completed before the error stay. It is 1 for a character outside the
    // alphabet, where nothing from the text is added.
    struct Case {
        const char* text;
        int result;
        const char* ranges;
    };
    // Bounds are put in numeric order whatever their kind, so 5-2 gives [2,5] and 3-R2 gives
    // [R2,3]. A second dash starts a negative number, so 2--4 gives [-4,2]. A lone dash is an open
    // bound, and a fully open range absorbs later items, as in -,4. Leading zeros and a lowercase
    // r are accepted, while R0 is a syntax error.
    const Case cases[] = {
        {"1-3,5,R2", 0, "[1,3][5,5][R2,R2]"},
        {" 1 - 3\t", 0, "[1,3]"},
        {"7-", 0, "[7,-]"},
        {"-", 0, "[-,-]"},
        {"-,4", 0, "[-,-]"},
        {"-4", 0, "[-4,-4]"},
        {"--4", 0, "[-,-4]"},
        {"2--4", 0, "[-4,2]"},
        {"R3-R1", 0, "[R1,R3]"},
        {"r2-,4", 0, "[R2,-][4,4]"},
        {"5-2", 0, "[2,5]"},
        {"1,2,3,7-9,8", 0, "[1,3][7,9]"},
        {"007", 0, "[7,7]"},
        {"3-R2", 0, "[R2,3]"},
        // Syntax errors at each state keep what was added before them.
        {"", 2, ""},
        {"  ", 2, ""},
        {",1", 2, ""},
        {"1,", 2, "[1,1]"},
        {"1,,2", 2, "[1,1]"},
        {"R", 2, ""},
        {"R0", 2, ""},
        {"1,R", 2, "[1,1]"},
        {"3-R", 2, ""},
        {"3-R0", 2, ""},
        {"1R2", 2, ""},
        {"-R2", 2, ""},
        {"--", 2, ""},
        {"--,", 2, ""},
        {"1-3-5", 2, "[1,3]"},
        {"1-3R", 2, "[1,3]"},
        {"4-5,--R1", 2, "[4,5]"},
        // Characters outside the alphabet.
        {"1;2", 1, ""},
        {"1-3,x", 1, ""},
        {"1.5", 1, ""},
    };
    for (const Case& c : cases) {
        GRangeSet set;
        EXPECT_EQ(set.Parse(GBuffer(c.text)), c.result) << '"' << c.text << '"';
        EXPECT_EQ(Describe(set), c.ranges) << '"' << c.text << '"';
        // Parsing never sets the all flag, not even for a lone dash.
        EXPECT_FALSE(set.IsAll());
    }
}

// Ranges of the two kinds share the lists, and a range from a plain bound to one counted from the
// end can be placed among neither until the total is known: adding keeps every range whole.
struct MixedKindsCase {
    // Used as the generated gtest name, so it must be a valid identifier.
    const char* name;
    const char* text;
    const char* ranges;
};

// Lets gtest show a failing case by its text rather than its raw bytes.
void PrintTo(const MixedKindsCase& inCase, std::ostream* outStream)
{
    *outStream << '"' << inCase.text << '"';
}

class RangeSetOfBothKinds : public ::testing::TestWithParam<MixedKindsCase> {};

TEST_P(RangeSetOfBothKinds, KeepsEveryRange)
{
    GRangeSet set;
    EXPECT_EQ(set.Parse(GBuffer(GetParam().text)), 0);
    EXPECT_EQ(Describe(set), GetParam().ranges);
}

// Worked example: in 1-3,R2,5,4 the 4 bridges 1-3 and 5 into [1,5] even though R2 sits between
// them in the lists, while R2 stays a range of its own.
const MixedKindsCase kMixedKinds[] = {
    {"OpenFromEndThenAMixedRangeBelowIt", "5-1,R2-,R15-8", "[1,5][R2,-][8,R15]"},
    {"MixedRangeBesideAFromEndRange", "R5-R2,3-R1", "[R2,R5][R1,3]"},
    {"MixedRangeGivenTwice", "3-R1,3-R1,R1-3", "[R1,3]"},
    {"PlainRangeOverAMixedOne", "8-R15,3-12", "[8,R15][3,12]"},
    {"AbsorbingKeepsTheOtherKindBetween", "1-2,R3,10,1-10", "[1,10][R3,R3]"},
    {"JoinsAcrossTheOtherKind", "1-3,R2,5,4", "[1,5][R2,R2]"},
    {"FromEndRangesMergeAcrossPlainOnes", "R1,7,R3,R2", "[R1,R3][7,7]"},
};

INSTANTIATE_TEST_SUITE_P(Texts, RangeSetOfBothKinds, ::testing::ValuesIn(kMixedKinds),
                         [](const ::testing::TestParamInfo<MixedKindsCase>& info) {
                             return info.param.name;
                         });

TEST(RangeSet, MixedRangesResolveWithTheTotal)
{
    GRangeSet set("R5-R2,3-R1");
    // Rn resolves to total + 1 - n. With a total of 10, R5-R2 becomes [6,9] and 3-R1 becomes
    // [3,10], and the two merge into [3,10].
    set.ResolveFromEnd(10);
    EXPECT_EQ(Describe(set), "[3,10]");
    GRangeSet below("5-1,R2-,R15-8");
    // With a total of 20, R15 is 6, so R15-8 becomes [6,8] and joins [1,5] into [1,8], while R2-
    // becomes [19,-].
    below.ResolveFromEnd(20);
    EXPECT_EQ(Describe(below), "[1,8][19,-]");
}

TEST(RangeSet, RemovingAndJoiningOutsideTheRangesChangesNothing)
{
    GRangeSet set("1-2,4-5");
    // RemoveRanges and JoinRanges take a range index and a count. Indexes past the end or below
    // zero change nothing, and a count running past the end stops at the last range.
    set.RemoveRanges(2, 1);
    set.RemoveRanges(-1, 1);
    set.JoinRanges(5, 1);
    EXPECT_EQ(Describe(set), "[1,2][4,5]");
    set.RemoveRanges(1, 10);
    EXPECT_EQ(Describe(set), "[1,2]");
}

TEST(RangeSet, BadCharacterLeavesTheRangesAndClearsAll)
{
    GRangeSet set("4-6");
    // A bad character leaves the existing ranges untouched but still clears the all flag.
    EXPECT_EQ(set.Parse(GBuffer("1;2")), 1);
    EXPECT_EQ(Describe(set), "[4,6]");
    set.SetAll();
    EXPECT_EQ(set.Parse(GBuffer("x")), 1);
    EXPECT_FALSE(set.IsAll());
    EXPECT_EQ(Describe(GRangeSet("1-2,x")), "");
    EXPECT_EQ(Describe(GRangeSet("1-2,,3")), "[1,2]");
}

TEST(RangeSet, AddingMergesAndReportsStatus)
{
    struct Case {
        const char* before;
        int32 lo;
        int32 hi;
        int status;
        const char* after;
    };
    // AddRange returns 0 when the range was already covered, 1 when it was added or only joined
    // neighbours it touches, and 3 when it overlapped ranges and absorbed or extended them. A
    // reversed pair such as 5,2 is swapped.
    const Case cases[] = {
        {"1-3", 4, 4, 1, "[1,4]"},           {"1-4", 6, 6, 1, "[1,4][6,6]"},
        {"1-4,6", 5, 5, 1, "[1,6]"},         {"1-6", 2, 3, 0, "[1,6]"},
        {"1-6", 0, 7, 3, "[0,7]"},           {"1-3,5-9", 2, 6, 3, "[1,9]"},
        {"1-9", 0, 12, 3, "[0,12]"},         {"", 5, 2, 1, "[2,5]"},
        {"5-9", 3, 6, 3, "[3,9]"},           {"5-9", 7, 12, 3, "[5,12]"},
        {"1-2,5-6,9-10", 3, 8, 3, "[1,10]"}, {"1-2,5-6,9-10,20", 4, 12, 3, "[1,2][4,12][20,20]"},
        {"10-12", 1, 3, 1, "[1,3][10,12]"},  {"1-3,10-12", 5, 6, 1, "[1,3][5,6][10,12]"},
        {"1-3,10-12", 4, 9, 1, "[1,12]"},    {"R1-R3", 5, 5, 1, "[R1,R3][5,5]"},
    };
    for (const Case& c : cases) {
        GRangeSet set(c.before);
        EXPECT_EQ(set.AddRange(c.lo, c.hi), c.status) << c.before << " + " << c.lo << "-" << c.hi;
        EXPECT_EQ(Describe(set), c.after) << c.before << " + " << c.lo << "-" << c.hi;
        EXPECT_TRUE(set.IsSorted());
    }
}

TEST(RangeSet, AddFormsAndAll)
{
    GRangeSet set;
    // AddRun takes a start and a length: 5,3 adds 5-7, and a negative length counts down, so 2,-2
    // adds 1-2. A zero length adds nothing and returns 0.
    EXPECT_EQ(set.AddRun(5, 3), 1);
    EXPECT_EQ(set.AddRun(2, -2), 1);
    EXPECT_EQ(set.AddRun(9, 0), 0);
    EXPECT_EQ(Describe(set), "[1,2][5,7]");
    EXPECT_EQ(set.AddValueFromEnd(2), 1);
    EXPECT_EQ(Describe(set), "[1,2][5,7][R2,R2]");
    EXPECT_TRUE(set.HasFromEndBounds());

    GTable<int32> values;
    for (int32 v : {3, 9, 4})
        values.Insert(values.GetCount(), v);
    GRangeSet other;
    EXPECT_EQ(other.AddValues(values), 1);
    EXPECT_EQ(Describe(other), "[3,4][9,9]");
    EXPECT_EQ(set.AddSet(other), 1);
    // Plain and from-end bounds share the lists; positions count only bounds of one kind.
    EXPECT_EQ(Describe(set), "[1,7][R2,R2][9,9]");

    // SetAll drops the stored ranges. While it holds, every add returns 0, Contains is true for
    // any value, and Count is the int32 maximum.
    set.SetAll();
    EXPECT_TRUE(set.IsAll());
    EXPECT_EQ(set.GetRangeCount(), 0);
    EXPECT_EQ(set.AddRange(1, 2), 0);
    EXPECT_EQ(set.AddSet(other), 0);
    EXPECT_EQ(set.AddValues(values), 0);
    EXPECT_EQ(set.AddRun(1, 4), 0);
    EXPECT_TRUE(set.Contains(-123456));
    EXPECT_EQ(set.Count(), 2147483647);
    // Clear ends the all state as well.
    set.Clear();
    EXPECT_FALSE(set.IsAll());
    EXPECT_FALSE(set.Contains(1));
}

TEST(RangeSet, Queries)
{
    const GRangeSet set = Ranges({{1, 3}, {7, 9}});
    struct Step {
        int32 value;
        int32 next;
        int32 previous;
        bool contains;
    };
    // Next gives the smallest member above the value and Previous the largest member below it.
    // When there is none, as for Next(9) or Previous(1), the value itself comes back.
    const Step steps[] = {
        {0, 1, 0, false}, {1, 2, 1, true}, {3, 7, 2, true},    {5, 7, 3, false},
        {7, 8, 3, true},  {9, 9, 8, true}, {12, 12, 9, false},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(set.Next(s.value), s.next) << s.value;
        EXPECT_EQ(set.Previous(s.value), s.previous) << s.value;
        EXPECT_EQ(set.Contains(s.value), s.contains) << s.value;
    }
    EXPECT_EQ(GRangeSet().Next(4), 4);
    EXPECT_EQ(GRangeSet().Previous(4), 4);

    EXPECT_EQ(set.Count(), 6);
    // A from-end value counts as one item, so 1-3,5,R2 holds 5.
    EXPECT_EQ(GRangeSet("1-3,5,R2").Count(), 5);
    int32 min = 0;
    int32 max = 0;
    set.GetBounds(min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 9);
    // An empty set reports -1 for both bounds.
    GRangeSet().GetBounds(min, max);
    EXPECT_EQ(min, -1);
    EXPECT_EQ(max, -1);

    // The result is 1 when the range equals a stored one, 0 when it lies inside one, and 2 when it
    // spans the gap between two.
    EXPECT_EQ(set.CompareRange(7, 9), 1);
    EXPECT_EQ(set.CompareRange(2, 3), 0);
    EXPECT_EQ(set.CompareRange(3, 7), 2);

    int32 index = -5;
    // FindRange gives the index of the containing range or, on a miss, the index where such a
    // range would go: 5 falls before range 1, and 10 falls after the last range.
    EXPECT_TRUE(set.FindRange(8, false, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(set.FindRange(5, false, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(set.FindRange(10, false, index));
    EXPECT_EQ(index, 2);

    int32 start = -5;
    int32 length = -5;
    set.GetRun(1, start, length);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(length, 3);
    // Index 2 is past the last range, and start keeps the 7 from the previous call.
    set.GetRun(2, start, length);
    EXPECT_EQ(start, 7);
}

TEST(RangeSet, ResolveFromEndAndOffset)
{
    struct Case {
        const char* text;
        int32 total;
        const char* resolved;
    };
    // In 1-9,R1, R1 resolves to 10, which touches 9 and merges into [1,10].
    const Case cases[] = {
        {"1-2,R2-R1", 10, "[1,2][9,10]"}, {"R3-R1", 10, "[8,10]"},  {"R1,1-8", 10, "[1,8][10,10]"},
        {"R2-,1-3", 10, "[1,3][9,-]"},    {"1-9,R1", 10, "[1,10]"}, {"4-6", 10, "[4,6]"},
    };
    for (const Case& c : cases) {
        GRangeSet set(c.text);
        set.ResolveFromEnd(c.total);
        EXPECT_EQ(Describe(set), c.resolved) << c.text;
        EXPECT_FALSE(set.HasFromEndBounds()) << c.text;
    }

    GRangeSet set;
    set.AddRange(GRangeSet::kOpenStart, 3);
    set.AddRange(5, GRangeSet::kOpenEnd);
    set.AddValueFromEnd(2);
    // Offset shifts plain bounds and leaves open and from-end bounds alone.
    set.Offset(10);
    EXPECT_EQ(Describe(set), "[-,13][15,-][R2,R2]");
}

TEST(RangeSet, Intersection)
{
    struct Case {
        GRangeSet a;
        GRangeSet b;
        const char* both;
    };
    const Case cases[] = {
        {Ranges({{1, 5}, {8, 12}}), Ranges({{3, 9}}), "[3,5][8,9]"},
        {Ranges({{3, 9}}), Ranges({{1, 5}, {8, 12}}), "[3,5][8,9]"},
        {Ranges({{1, 2}, {4, 5}, {7, 8}}), Ranges({{0, 20}}), "[1,2][4,5][7,8]"},
        {Ranges({{1, 2}}), Ranges({{3, 4}}), ""},
        {Ranges({{1, 10}, {20, 30}}), Ranges({{5, 6}, {8, 22}, {29, 40}}), "[5,6][8,10][20,22][29,30]"},
        {GRangeSet(), Ranges({{1, 4}}), ""},
    };
    // The two-set constructor builds the intersection; the first two cases show that the order of
    // the arguments does not change it.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(GRangeSet(c.a, c.b)), c.both) << Describe(c.a) << " & " << Describe(c.b);
}

TEST(RangeSet, CompareToAndEquality)
{
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // For plain ranges, CompareTo returns 1 for equal sets, 0 when the first lies within the
    // second (an empty set included), and 2 otherwise.
    const Case cases[] = {
        {"2-3", "1-5", 0},   {"2-3", "2-3", 1},  {"2-3", "4-5", 2},     {"", "", 1},
        {"", "1", 0},        {"1", "", 2},       {"1-2,4", "1-2,4", 1}, {"1-2", "1-2,4", 0},
        {"1-2,4", "1-4", 0}, {"1,R1", "1-5", 2}, {"1", "1,R1", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GRangeSet(c.a).CompareTo(GRangeSet(c.b)), c.result) << c.a << " vs " << c.b;

    GRangeSet all;
    all.SetAll();
    EXPECT_EQ(GRangeSet("1-3").CompareTo(all), 0);

    EXPECT_TRUE(GRangeSet("1-3,R2") == GRangeSet("1,2,3,R2"));
    // The kind of bound is part of equality, so 2 and R2 differ.
    EXPECT_FALSE(GRangeSet("2") == GRangeSet("R2"));
    EXPECT_TRUE(GRangeSet() == GRangeSet::Empty);
    EXPECT_FALSE(all == GRangeSet());
}

TEST(RangeSet, CopiesAreIndependent)
{
    GRangeSet original("1-3,R2");
    GRangeSet copy(original);
    copy.AddValue(10);
    GRangeSet assigned;
    assigned = original;
    // Self-assignment must leave the ranges intact.
    assigned = assigned;
    original.Clear();
    EXPECT_EQ(Describe(copy), "[1,3][R2,R2][10,10]");
    EXPECT_EQ(Describe(assigned), "[1,3][R2,R2]");
}

TEST(RangeSet, RemoveJoinAndReadNumber)
{
    GRangeSet set = Ranges({{1, 2}, {4, 5}, {7, 8}});
    // A zero count removes nothing.
    set.RemoveRanges(1, 0);
    EXPECT_EQ(set.GetRangeCount(), 3);
    set.RemoveRanges(1, 1);
    EXPECT_EQ(Describe(set), "[1,2][7,8]");
    set.JoinRanges(0, 1);
    EXPECT_EQ(Describe(set), "[1,2][7,8]");

    int32 value = -1;
    // ReadNumber reads decimal digits from the given position and returns how many it consumed, 4
    // for "0123", with leading zeros dropped from the value. When no digit is there, it returns 0
    // and leaves value as it was.
    EXPECT_EQ(set.ReadNumber(GBuffer("ab0123,"), 2, value), 4);
    EXPECT_EQ(value, 123);
    value = -1;
    EXPECT_EQ(set.ReadNumber(GBuffer("ab"), 1, value), 0);
    EXPECT_EQ(set.ReadNumber(GBuffer("12"), 2, value), 0);
    EXPECT_EQ(value, -1);
}

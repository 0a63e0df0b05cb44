/*
 * Pins GBuffer's storage rules and editing operations: block sizes for each kind of growth, size
 * checks that throw before any change, and replacing, removing and appending, including from the
 * buffer's own bytes. Also covered are memory that is borrowed or attached rather than owned,
 * which copies share until a change forces an own block, plus moves, substrings, byte ordering,
 * the MurmurHash2 hash and use as a GTable element. Growth cases run as one parameterised test,
 * named by each case's name field.
 */
#include "foundation/core/GBuffer.h"
#include "foundation/core/GErrorIDs.h"

#include "foundation/core/GException.h"
#include "foundation/core/GMurmurHash2.h"
#include "foundation/core/GTable.h"

#include "foundation/tests/TestBytes.h"
#include "foundation/tests/TestExceptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using foundationtest::Text;
using foundationtest::ThrownID;

namespace {

// action prepares a fresh buffer; capacity is the expected result, where the block carries 2 bytes
// beyond the usable capacity.
struct GrowthCase {
    const char* name;
    std::function<void(GBuffer&)> action;
    int32 capacity;  // block size - 2
};

// The suite runs once per GrowthCase listed in INSTANTIATE_TEST_SUITE_P below.
class BufferGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(BufferGrowthTest, TakesTheSpecifiedBlock)
{
    GBuffer buffer;
    GetParam().action(buffer);
    EXPECT_EQ(buffer.GetCapacity(), GetParam().capacity);
    EXPECT_TRUE(buffer.IsOwned());
}

const std::string kHundred(100, 'x');

INSTANTIATE_TEST_SUITE_P(
    Rules, BufferGrowthTest,
    ::testing::Values(GrowthCase{"AppendOneByte", [](GBuffer& b) { b.Append("x", 1); }, 8 - 2},
                      GrowthCase{"AppendHundredBytes", [](GBuffer& b) { b.Append(kHundred.data(), 100); },
                                 136 - 2},
                      GrowthCase{"AppendIntoRoom",
                                 [](GBuffer& b) {
                                     b.Append("x", 1);
                                     b.Append("abcde", 5);
                                 },
                                 8 - 2},
                      GrowthCase{"AppendPastRoom",
                                 [](GBuffer& b) {
                                     b.Append("x", 1);
                                     b.Append("abcdef", 6);
                                 },
                                 9 + 3 - 2},
                      GrowthCase{"ReserveSix", [](GBuffer& b) { b.Reserve(6); }, 8 - 2},
                      GrowthCase{"ReserveSeven", [](GBuffer& b) { b.Reserve(7); }, 9 - 2},
                      GrowthCase{"ReserveLessKeepsBlock",
                                 [](GBuffer& b) {
                                     b.Reserve(20);
                                     b.Reserve(3);
                                 },
                                 22 - 2},
                      GrowthCase{"CopyOfText", [](GBuffer& b) { b = "hello"; }, 7 - 2},
                      GrowthCase{"AppendByteToEmpty", [](GBuffer& b) { b.AppendByte('a'); }, 8 - 2},
                      GrowthCase{"SevenAppendBytes",
                                 [](GBuffer& b) {
                                     for (int i = 0; i < 7; ++i)
                                         b.AppendByte('a');
                                 },
                                 11 - 2},
                      GrowthCase{"AppendUnitToEmpty", [](GBuffer& b) { b.AppendUnit(1); }, 8 - 2},
                      GrowthCase{"FourAppendUnits",
                                 [](GBuffer& b) {
                                     for (int i = 0; i < 4; ++i)
                                         b.AppendUnit(1);
                                 },
                                 12 - 2},
                      GrowthCase{"ReplaceGrows",
                                 [](GBuffer& b) {
                                     b = "abc";
                                     b.Replace(1, 1, "XYZ", 3);
                                 },
                                 9 - 2},
                      GrowthCase{"ReplaceInPlace",
                                 [](GBuffer& b) {
                                     b = "abcdef";
                                     b.Replace(1, 3, "X", 1);
                                 },
                                 8 - 2}),
    [](const ::testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

TEST(BufferTest, SizeOverflowThrowsBeforeAnythingChanges)
{
    GBuffer buffer("keep");
    // -1, INT_MAX and INT_MAX - 1 are all refused, since with the two extra bytes of a block
    // INT_MAX - 1 no longer fits an int32. The final check shows the buffer still holds "keep".
    EXPECT_EQ(ThrownID([&] { buffer.Reserve(-1); }), GErrorID::kBufferTooLong);
    EXPECT_EQ(ThrownID([&] { buffer.Reserve(INT_MAX); }), GErrorID::kBufferTooLong);
    EXPECT_EQ(ThrownID([&] { buffer.Reserve(INT_MAX - 1); }), GErrorID::kBufferTooLong);
    EXPECT_EQ(ThrownID([&] { buffer.SetLength(-5); }), GErrorID::kBufferTooLong);
    EXPECT_EQ(ThrownID([&] { buffer.SetBytes("x", INT_MAX - 1); }), GErrorID::kBufferTooLong);
    EXPECT_EQ(Text(buffer), "keep");
}

TEST(BufferTest, EditingGivesTheExpectedBytes)
{
    GBuffer buffer("abcdef");
    // Replace(start, count, bytes, length) swaps the 2 bytes "bc" at 1 for the 3 bytes "XYZ".
    buffer.Replace(1, 2, "XYZ", 3);
    EXPECT_EQ(Text(buffer), "aXYZdef");
    buffer.Remove(0, 4);
    EXPECT_EQ(Text(buffer), "def");
    buffer.Replace(3, 0, GBuffer("gh"));
    EXPECT_EQ(Text(buffer), "defgh");
    // Source bytes may lie inside the buffer itself; the inserted "gh" is read correctly even
    // though the edit moves the existing bytes.
    buffer.Replace(0, 0, buffer.GetData() + 3, 2);  // bytes from the buffer itself
    EXPECT_EQ(Text(buffer), "ghdefgh");
    buffer.Append(buffer.GetData(), 2);
    EXPECT_EQ(Text(buffer), "ghdefghgh");
    buffer += "!";
    buffer += GBuffer("?");
    // AppendUnit adds the unit's two bytes low byte first, so 0x4241 appends "AB".
    buffer.AppendByte('.').AppendUnit(0x4241);
    EXPECT_EQ(Text(buffer), "ghdefghgh!?.AB");
    buffer.SetLength(2);
    EXPECT_STREQ(buffer.GetCString(), "gh");
}

struct ReplaceAllCase {
    const char* text;
    int32 start;
    const char* find;
    const char* replacement;
    const char* expected;
    bool replaced;
};

TEST(BufferTest, ReplaceAll)
{
    // The replacement is never searched again, so "aa" for each "a" and "xyx" for each "x" stop
    // after one pass. A start of 1 skips the match at 0. A start past the end, an empty pattern or
    // no match returns false and leaves the text unchanged.
    const std::vector<ReplaceAllCase> cases = {
        {"aaa", 0, "a", "aa", "aaaaaa", true},
        {"abcabc", 1, "abc", "X", "abcX", true},
        {"a.b.c", 0, ".", "", "abc", true},
        {"abc", 0, "", "X", "abc", false},  // an empty pattern replaces nothing
        {"abc", 0, "abcd", "X", "abc", false},
        {"", 0, "a", "b", "", false},
        {"xyz", 5, "x", "y", "xyz", false},
        {"xyx", 0, "x", "xyx", "xyxyxyx", true},
    };
    for (const auto& c : cases) {
        GBuffer buffer(c.text);
        EXPECT_EQ(buffer.ReplaceAll(c.start, GBuffer(c.find), GBuffer(c.replacement)), c.replaced)
            << c.text << " " << c.find;
        EXPECT_EQ(Text(buffer), c.expected) << c.text << " " << c.find;
    }
    // The pattern may be the buffer itself: the whole text is one match and becomes "x".
    GBuffer self("abab");
    EXPECT_TRUE(self.ReplaceAll(0, self, GBuffer("x")));
    EXPECT_EQ(Text(self), "x");
}

TEST(BufferTest, ReplaceChar)
{
    struct Case {
        int32 start;
        char from;
        char to;
        const char* expected;
        bool matched;
    };
    // ReplaceChar reports whether any byte matched from the start on, even when the old and new
    // byte are equal. From 4 in "banana", only the final 'a' is changed.
    const std::vector<Case> cases = {{0, 'a', 'o', "bonono", true},
                                     {4, 'a', 'o', "banano", true},
                                     {0, 'a', 'a', "banana", true},
                                     {0, 'z', 'y', "banana", false},
                                     {9, 'a', 'o', "banana", false}};
    for (const auto& c : cases) {
        GBuffer buffer("banana");
        EXPECT_EQ(buffer.ReplaceChar(c.start, uint8(c.from), uint8(c.to)), c.matched);
        EXPECT_EQ(Text(buffer), c.expected);
    }
}

TEST(BufferTest, BorrowedStringIsSharedByCopiesAndNeverWritten)
{
    static const char kText[] = "borrowed";
    GBuffer buffer;
    // AttachCString does not copy: GetCString returns the very same pointer.
    buffer.AttachCString(kText);
    EXPECT_FALSE(buffer.IsOwned());
    EXPECT_EQ(buffer.GetCString(), kText);
    // Copying or assigning a borrowed buffer shares the borrowed pointer instead of copying the
    // bytes.
    GBuffer copy(buffer);
    EXPECT_EQ(copy.GetData(), buffer.GetData());
    GBuffer assigned("own");
    assigned = buffer;
    EXPECT_EQ(assigned.GetData(), buffer.GetData());

    // Changing the copy must not write into the borrowed string, as the check on kText below
    // confirms.
    EXPECT_TRUE(copy.ReplaceChar(0, 'o', '0'));
    EXPECT_EQ(Text(copy), "b0rr0wed");
    copy.Append("!", 1);
    EXPECT_TRUE(copy.IsOwned());
    EXPECT_STREQ(kText, "borrowed");
    // GetOwnedCString moves the borrowed bytes into an own block, so the pointer changes and the
    // buffer becomes owned.
    EXPECT_NE(buffer.GetOwnedCString(), kText);
    EXPECT_TRUE(buffer.IsOwned());
}

TEST(BufferTest, TerminatedViewOfBorrowedMemory)
{
    char unterminated[5] = {'a', 'b', 'c', 'd', 'e'};
    GBuffer buffer;
    // Borrow takes pointer, length and capacity. With no room for a terminating zero, GetCString
    // has to copy into an own block.
    buffer.Borrow(unterminated, 5, 5);
    EXPECT_STREQ(buffer.GetCString(), "abcde");
    EXPECT_TRUE(buffer.IsOwned());

    char roomy[16] = "xy";
    GBuffer writable;
    writable.Borrow(roomy, 2, sizeof roomy);
    EXPECT_EQ(writable.GetCString(), roomy);  // already followed by a zero byte
    writable.AppendByte('z');                 // enough room: written in place
    EXPECT_FALSE(writable.IsOwned());
    EXPECT_EQ(roomy[2], 'z');
    writable.Append("!", 1);  // appends always move borrowed data into an own block
    EXPECT_TRUE(writable.IsOwned());

    GBuffer attached;
    attached.Attach(roomy, 3);
    // Attach sets the capacity to the given length, 3 here.
    EXPECT_EQ(attached.GetCapacity(), 3);
    // Borrowing null with zero sizes empties the buffer, yet GetCString still returns an empty
    // string.
    attached.Borrow(nullptr, 0, 0);
    EXPECT_EQ(attached.GetLength(), 0);
    EXPECT_STREQ(attached.GetCString(), "");
}

TEST(BufferTest, CopiesMovesAndSubstrings)
{
    GBuffer original("hello");
    GBuffer copy(original);
    copy.AppendByte('!');
    EXPECT_EQ(Text(original), "hello");
    // A moved-from buffer is left empty with null data.
    GBuffer moved(std::move(copy));
    EXPECT_EQ(Text(moved), "hello!");
    EXPECT_EQ(copy.GetLength(), 0);
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(Text(original + GBuffer(" world")), "hello world");
    // Swap exchanges contents and returns the buffer it was called on, which now holds "hello".
    EXPECT_EQ(Text(moved.Swap(original)), "hello");
    EXPECT_EQ(Text(original), "hello!");
    original.SetLength(5);

    struct Case {
        int32 start;
        int32 count;
        const char* expected;
    };
    for (const Case& c :
         std::vector<Case>{{1, 3, "ell"}, {1, -1, "ello"}, {1, 99, "ello"}, {5, 2, ""}, {6, 1, ""}}) {
        EXPECT_EQ(Text(GBuffer(original, c.start, c.count)), c.expected) << c.start << "," << c.count;
        GBuffer range("previous");
        // GetRange replaces whatever the target buffer held before.
        original.GetRange(range, c.start, c.count);
        EXPECT_EQ(Text(range), c.expected);
    }
    // An empty buffer holds no memory: empty text, or null with a length, gives null data and
    // length 0.
    EXPECT_EQ(GBuffer("").GetData(), nullptr);
    EXPECT_EQ(GBuffer(nullptr, 3).GetLength(), 0);
    EXPECT_EQ(GBuffer::EmptyBuffer.GetLength(), 0);
    GBuffer fromNull("text");
    // Assigning a null C string empties the buffer.
    fromNull = static_cast<const char*>(nullptr);
    EXPECT_EQ(fromNull.GetLength(), 0);
    fromNull.AttachCString(nullptr);
    EXPECT_STREQ(fromNull.GetCString(), "");
}

TEST(BufferTest, OrdersByUnsignedBytesThenLength)
{
    struct Case {
        GBuffer a;
        GBuffer b;
        int order;
    };
    // Bytes compare as unsigned values, so 0xFF sorts after 'a'. When one buffer is a prefix of
    // the other, the shorter sorts first, and an empty buffer sorts before any non-empty one.
    const std::vector<Case> cases = {
        {GBuffer("abc"), GBuffer("abd"), -1}, {GBuffer("ab"), GBuffer("abc"), -1},
        {GBuffer("\xff"), GBuffer("a"), 1},   {GBuffer(), GBuffer(), 0},
        {GBuffer(), GBuffer("a"), -1},        {GBuffer("same"), GBuffer("same"), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.order == 0);
        EXPECT_EQ(c.a != c.b, c.order != 0);
        EXPECT_EQ(c.a < c.b, c.order < 0);
        EXPECT_EQ(c.a > c.b, c.order > 0);
        EXPECT_EQ(c.a <= c.b, c.order <= 0);
        EXPECT_EQ(c.a >= c.b, c.order >= 0);
    }
}

TEST(BufferTest, HashIsMurmurHash2WithSeedZero)
{
    // The verification value published with the reference test suite (SMHasher):
    // keys 0, 0 1, 0 1 2 ... hashed with seeds 256 - length, then the hashes hashed with seed 0.
    uint8 keys[256];
    uint8 hashes[4 * 256];
    for (int i = 0; i < 256; ++i) {
        keys[i] = uint8(i);
        const uint32 hash = GMurmurHash2(keys, i, uint32(256 - i));
        std::memcpy(hashes + 4 * i, &hash, 4);
    }
    EXPECT_EQ(GMurmurHash2(hashes, sizeof hashes, 0), 0x27864C1Eu);

    // Hash is MurmurHash2 over the buffer's bytes with seed 0; with no bytes the mixing leaves 0.
    EXPECT_EQ(GBuffer().Hash(), 0u);
    EXPECT_EQ(GBuffer("abc").Hash(), 0x13577C9Bu);
    EXPECT_EQ(GBuffer("The quick brown fox jumps over the lazy dog").Hash(), 0x212729D0u);
}

TEST(BufferTest, LivesInTables)
{
    GTable<GBuffer> table;
    // The buffers hold the text "0" to "19".
    for (int i = 0; i < 20; ++i)
        table.Append(GBuffer(i));
    // Removing "0" and inserting "first" leaves 20 entries, so index 19 still holds "19". Removing
    // "7" by value then leaves 19.
    table.RemoveAt(0);
    table.Insert(0, GBuffer("first"));
    EXPECT_EQ(Text(table[0]), "first");
    EXPECT_EQ(Text(table[19]), "19");
    table.Remove(GBuffer("7"));
    EXPECT_EQ(table.GetCount(), 19);
}

}  // namespace

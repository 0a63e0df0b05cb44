/*
 * Exercises GCharCode, a byte string that can also be read as an unsigned big-endian number. The
 * tests cover its empty form, ordering by length before bytes, and conversion to and from
 * integers. They also cover swapped 16-bit units, carrying addition, copies of long codes, and use
 * as a key in GHashTable and an element of GTable. Literal byte lists go in through Code and come
 * back out through BytesIn, so every expectation is a plain byte vector.
 */
#include "foundation/core/GCharCode.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GException.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the code's bytes in stored order, so an empty code gives an empty vector.
std::vector<uint8> BytesIn(const GCharCode& inCode)
{
    return std::vector<uint8>(inCode.GetData(), inCode.GetData() + inCode.GetLength());
}

std::vector<uint8> BytesIn(const GBuffer& inBuffer)
{
    return std::vector<uint8>(inBuffer.GetData(), inBuffer.GetData() + inBuffer.GetLength());
}

// An empty list passes length 0, which yields an empty code as EmptyCode shows.
GCharCode Code(std::vector<uint8> inBytes)
{
    return GCharCode(inBytes.data(), int32(inBytes.size()));
}

TEST(CharCodeTest, EmptyCode)
{
    const GCharCode empty;
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetValue(), 0u);
    EXPECT_EQ(empty.GetByte(), 0);
    EXPECT_EQ(empty.GetUInt16(), 0);
    EXPECT_EQ(empty.Hash(), 0u);
    EXPECT_EQ(empty, GCharCode());
    // A single zero byte differs from the empty code and sorts after it, so equality and order
    // depend on length, not just on the value 0.
    EXPECT_NE(empty, GCharCode(uint8(0)));
    EXPECT_LT(empty, GCharCode(uint8(0)));
    EXPECT_FALSE(empty < empty);
    EXPECT_TRUE(empty <= empty);
    EXPECT_FALSE(GCharCode(uint8(0)) <= empty);
    // A null pointer, a zero length and a negative length all produce an empty code instead of
    // failing.
    EXPECT_EQ(GCharCode(nullptr, 3).GetLength(), 0);
    EXPECT_EQ(GCharCode("abc", 0).GetLength(), 0);
    EXPECT_EQ(GCharCode("abc", -2).GetLength(), 0);
}

TEST(CharCodeTest, OrderByLengthThenBytes)
{
    const GCharCode shortA(uint8(0x41));
    const GCharCode longA = Code({0x00, 0x41});
    // Both codes read as value 0x41 because a leading zero byte adds nothing, yet the codes differ
    // and the shorter one sorts first.
    EXPECT_EQ(shortA.GetValue(), longA.GetValue());
    EXPECT_NE(shortA, longA);
    EXPECT_LT(shortA, longA);
    // Length decides before content: one byte 0xFF sorts below two zero bytes.
    EXPECT_LT(Code({0xFF}), Code({0x00, 0x00}));
    EXPECT_LT(Code({0x01, 0x02}), Code({0x01, 0x80}));
    EXPECT_GT(Code({0x01, 0x80}), Code({0x01, 0x02}));
    EXPECT_GE(Code({0x01, 0x02}), Code({0x01, 0x02}));
    // Unlike the operators, Compare gives 0 for these two codes and -3 for 2 against 5, so it
    // returns a difference of values rather than the length-first order.
    EXPECT_EQ(GCharCode::Compare(Code({0x00, 0x41}), shortA), 0);
    EXPECT_EQ(GCharCode::Compare(Code({0x02}), Code({0x05})), -3);
}

TEST(CharCodeTest, ValueForms)
{
    struct Case {
        int32 value;
        int32 length;
        std::vector<uint8> bytes;
    };
    // Each case is value, length and expected bytes. The value is written most significant byte
    // first and cut to its low bytes, so 0x1234 at length 1 keeps 0x34, and -1 at length 3 gives
    // three 0xFF bytes.
    for (const Case& c : std::vector<Case>{{0x1234, 2, {0x12, 0x34}},
                                           {0x1234, 1, {0x34}},
                                           {0x1234, 0, {}},
                                           {0x12345678, 4, {0x12, 0x34, 0x56, 0x78}},
                                           {-1, 3, {0xFF, 0xFF, 0xFF}}}) {
        EXPECT_EQ(BytesIn(GCharCode(c.value, c.length)), c.bytes) << c.value << "/" << c.length;
    }
    GCharCode code(uint8(9));
    code.SetValue(0x1234, 5);
    EXPECT_EQ(BytesIn(code), std::vector<uint8>{9});  // an invalid length leaves the code alone
    // The constructor given the same bad length produces an empty code instead.
    EXPECT_EQ(GCharCode(0x1234, 5).GetLength(), 0);

    struct Shortest {
        uint32 value;
        std::vector<uint8> bytes;
    };
    for (const Shortest& c : std::vector<Shortest>{{0, {0x00}},
                                                   {0xFF, {0xFF}},
                                                   {0x100, {0x01, 0x00}},
                                                   {0xFFFF, {0xFF, 0xFF}},
                                                   {0x10000, {0x01, 0x00, 0x00}},
                                                   {0x1000000, {0x01, 0x00, 0x00, 0x00}}}) {
        // Without a length, SetValue uses the fewest bytes that hold the value, but at least one:
        // 0 takes one byte, 0x100 two, 0x1000000 four.
        code.SetValue(c.value);
        EXPECT_EQ(BytesIn(code), c.bytes) << c.value;
        EXPECT_EQ(code.GetValue(), c.value);
    }
    EXPECT_EQ(GCharCode(uint16(0x20AC)).GetUInt16(), 0x20AC);
    EXPECT_EQ(GCharCode(uint8(0x7F)).GetUInt16(), 0x7F);
    EXPECT_EQ(GCharCode(uint8(0x7F)).GetByte(), 0x7F);
    // Each narrow getter returns 0 when the length does not match its width: three bytes for
    // GetUInt16, two for GetByte, five for GetValue.
    EXPECT_EQ(Code({1, 2, 3}).GetUInt16(), 0);
    EXPECT_EQ(Code({1, 2}).GetByte(), 0);
    EXPECT_EQ(Code({1, 2, 3, 4, 5}).GetValue(), 0u);
}

TEST(CharCodeTest, UnicodeUnitsSwapBytesInLowByteFirstOrder)
{
    // A 16-bit code is stored high byte first, 0x20 then 0xAC. GetUnicodeUnits swaps each pair to
    // low byte first, and SetFromUnicodeUnits swaps it back.
    const GCharCode euro(uint16(0x20AC));
    EXPECT_EQ(BytesIn(euro), (std::vector<uint8>{0x20, 0xAC}));
    GBuffer units;
    euro.GetUnicodeUnits(units);
    EXPECT_EQ(BytesIn(units), (std::vector<uint8>{0xAC, 0x20}));
    GCharCode back;
    back.SetFromUnicodeUnits(units);
    EXPECT_EQ(back, euro);
    EXPECT_EQ(BytesIn(units), (std::vector<uint8>{0xAC, 0x20}));  // the source is left alone

    // With an odd length, the complete pair 1,2 is swapped and the trailing byte 3 is kept as is.
    const uint8 odd[] = {1, 2, 3};
    back.SetFromUnicodeUnits(GBuffer(odd, 3));
    EXPECT_EQ(BytesIn(back), (std::vector<uint8>{2, 1, 3}));
    GBuffer copy;
    back.GetBytes(copy);
    EXPECT_EQ(BytesIn(copy), (std::vector<uint8>{2, 1, 3}));
    EXPECT_EQ(BytesIn(GCharCode(copy)), (std::vector<uint8>{2, 1, 3}));
}

TEST(CharCodeTest, AddingCarriesWithinTheLength)
{
    struct Case {
        std::vector<uint8> before;
        int32 delta;
        std::vector<uint8> after;
    };
    // Addition treats the bytes as a big-endian number confined to the code's length, and a carry
    // out of the top byte is lost. So 0xFF plus 1 wraps to 0x00, 0x1FF fills the two low bytes,
    // and an empty code stays empty.
    const std::vector<Case> cases = {
        {{0xFF}, 1, {0x00}},
        {{0x00, 0xFF}, 1, {0x01, 0x00}},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 1, {0x01, 0x00, 0x00, 0x00, 0x00}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {{0x00, 0x00, 0x00, 0x00, 0x01}, -1, {0x01, 0x00, 0x00, 0x00, 0x00}},  // -1 counts as 2^32 - 1 steps
        {{0x00, 0x00, 0x00, 0x00, 0x00}, 0x1FF, {0x00, 0x00, 0x00, 0x01, 0xFF}},
        {{0x00, 0x41}, -2, {0x00, 0x3F}},
        {{}, 5, {}},
        {{0x12}, 0, {0x12}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        GCharCode code = Code(cases[i].before);
        code += cases[i].delta;
        EXPECT_EQ(BytesIn(code), cases[i].after) << "case " << i;
    }
}

TEST(CharCodeTest, LongCodesLiveInABlock)
{
    // Twelve bytes, 1 to 12, make a code long enough for the copy below to get separate storage.
    std::vector<uint8> twelve(12);
    for (size_t i = 0; i < twelve.size(); ++i)
        twelve[i] = uint8(i + 1);
    GCharCode code = Code(twelve);
    GCharCode copy(code);
    EXPECT_EQ(copy, code);
    // The copy owns its own bytes, so reassigning the original later leaves it untouched.
    EXPECT_NE(copy.GetData(), code.GetData());
    code = code;
    EXPECT_EQ(BytesIn(code), twelve);
    code = Code({1});
    EXPECT_EQ(BytesIn(copy), twelve);
    copy = copy;
    // Adding 1 changes only the last byte, 12 becoming 13.
    copy += 1;
    twelve.back() = 13;
    EXPECT_EQ(BytesIn(copy), twelve);
    // A long code hashes like a GBuffer holding the same bytes, while a three-byte code hashes to
    // its own value, 0x010203.
    EXPECT_EQ(copy.Hash(), GBuffer(twelve.data(), 12).Hash());
    EXPECT_EQ(Code({1, 2, 3}).Hash(), 0x010203u);

    // 255 bytes is the longest accepted length; 256 throws GException.
    EXPECT_EQ(GCharCode(std::string(255, 'x').data(), 255).GetLength(), 255);
    EXPECT_THROW(GCharCode(std::string(256, 'x').data(), 256), GException);
}

TEST(CharCodeTest, KeysOfHashTablesAndElementsOfTables)
{
    GHashTable<GCharCode, int32> table;
    GTable<GCharCode> codes;
    for (int32 i = 0; i < 40; ++i) {
        // Thirteen-byte keys that differ only in their first and last byte. Looking each one up
        // through its stored copy in codes checks that codes kept in a GTable still hash and
        // compare equal.
        GCharCode code = Code({uint8(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8(i)});
        table.Insert(code, i);
        codes.Append(code);
    }
    for (int32 i = 0; i < 40; ++i)
        EXPECT_EQ(*table.Lookup(codes[i]), i);
    // A one-byte code with the same first byte as key 1 is not found.
    EXPECT_EQ(table.Lookup(Code({1})), nullptr);
}

}  // namespace

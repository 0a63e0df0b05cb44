#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"

#include "foundation/tests/TestBytes.h"

#include <gtest/gtest.h>

using foundationtest::Bytes;
using foundationtest::ByteValues;
using foundationtest::Text;
using foundationtest::UnitBuffer;
using foundationtest::UnitValues;

TEST(ASCIIEncoding, BytesIntoUTF16)
{
    struct Case {
        GBuffer ascii;
        std::vector<int> units;
        int32 status;
        bool valid;
    };
    const Case cases[] = {
        {Bytes({}), {}, 1, true},
        {Bytes({0x41, 0x09, 0x7F}), {0x41, 0x09, 0x7F}, 1, true},
        {Bytes({0x07}), {0x07}, 1, true},
        {Bytes({0xE9}), {0x40}, 2, false},
        {Bytes({0x80}), {0x40}, 2, false},
        {Bytes({0x01, 0x06}), {0x40, 0x40}, 2, false},
        {Bytes({0x00, 0x41}), {0x40, 0x41}, 2, false},
    };
    for (const Case& c : cases) {
        GBuffer out;
        EXPECT_EQ(GASCIIEncoding::GetDefault()->ToUnicode(c.ascii, GUnicodeEncoding::GetDefault(), out),
                  c.status);
        EXPECT_EQ(UnitValues(out), c.units);
        EXPECT_EQ(GASCIIEncoding::GetDefault()->IsValid(c.ascii), c.valid);
    }
}

TEST(ASCIIEncoding, UTF16IntoBytes)
{
    struct Case {
        GBuffer utf16;
        std::vector<int> ascii;
        int32 status;
    };
    const Case cases[] = {
        {UnitBuffer({0x41, 0x07, 0x7F}), {0x41, 0x07, 0x7F}, 1},
        {UnitBuffer({0xE9}), {0x40}, 2},
        {UnitBuffer({0x06}), {0x40}, 2},
        {UnitBuffer({0x20AC, 0x41}), {0x40, 0x41}, 2},
        {UnitBuffer({0x0000}), {0x40}, 2},
    };
    for (const Case& c : cases) {
        GBuffer out;
        EXPECT_EQ(GASCIIEncoding::GetDefault()->ConvertFrom(c.utf16, GUnicodeEncoding::GetDefault(), out),
                  c.status);
        EXPECT_EQ(ByteValues(out), c.ascii);
    }
}

TEST(ASCIIEncoding, EveryValidTextRoundTrips)
{
    GBuffer all;
    for (int byte = 7; byte <= 127; ++byte)
        all.AppendByte(static_cast<uint8>(byte));
    ASSERT_TRUE(GASCIIEncoding::GetDefault()->IsValid(all));
    GBuffer utf16;
    GBuffer back;
    EXPECT_EQ(GUnicodeEncoding::GetDefault()->ConvertFrom(all, GASCIIEncoding::GetDefault(), utf16), 1);
    EXPECT_EQ(GASCIIEncoding::GetDefault()->ConvertFrom(utf16, GUnicodeEncoding::GetDefault(), back), 1);
    EXPECT_EQ(back, all);
}

TEST(ASCIIEncoding, GlyphNames)
{
    const GASCIIEncoding* ascii = GASCIIEncoding::GetDefault();
    struct Case {
        const char* name;
        std::vector<int> code;
    };
    const Case cases[] = {
        {"A", {0x41}}, {"space", {0x20}}, {"Euro", {}}, {"eacute", {}}, {"nosuchglyph", {}}};
    for (const Case& c : cases) {
        GCharCode code;
        ascii->GlyphNameToCharCode(GBuffer(c.name), code);
        EXPECT_EQ(ByteValues(code), c.code) << c.name;
    }
    GBuffer name;
    EXPECT_TRUE(ascii->CharCodeToGlyphName(GCharCode(uint8(0x41)), name));
    EXPECT_EQ(Text(name), "A");
    EXPECT_FALSE(ascii->CharCodeToGlyphName(GCharCode(uint8(0x80)), name));
    EXPECT_FALSE(ascii->CharCodeToGlyphName(GCharCode(uint16(0x41)), name));
    EXPECT_EQ(Text(ascii->GetName()), "ASCIIEncoding");
}

#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"

#include "foundation/tests/TestBytes.h"

#include <gtest/gtest.h>

using foundationtest::Bytes;
using foundationtest::ByteValues;
using foundationtest::Text;
using foundationtest::UnitBuffer;
using foundationtest::UnitValues;

namespace {

struct DecodeCase {
    const char* what;
    GBuffer utf8;
    std::vector<int> units;
    int32 status;
};

}  // namespace

TEST(UTF8Encoding, DecodesWithTheSpecifiedTolerance)
{
    const DecodeCase cases[] = {
        {"empty", Bytes({}), {}, 1},
        {"ascii", Bytes({0x41, 0x42}), {0x41, 0x42}, 1},
        {"zero byte", Bytes({0x41, 0x00, 0x42}), {0x41, 0x00, 0x42}, 2},
        {"two bytes", Bytes({0xC3, 0xA9}), {0xE9}, 1},
        {"three bytes", Bytes({0xE2, 0x82, 0xAC}), {0x20AC}, 1},
        {"surrogate pair", Bytes({0xF0, 0x9F, 0x98, 0x80}), {0xD83D, 0xDE00}, 1},
        {"overlong zero", Bytes({0xC0, 0x80}), {0x0000}, 1},
        {"overlong three bytes", Bytes({0xE0, 0x80, 0x80}), {0x0000}, 1},
        {"encoded surrogate", Bytes({0xED, 0xA0, 0x80}), {0xD800}, 1},
        {"byte-order mark kept", Bytes({0xEF, 0xBB, 0xBF, 0x41}), {0xFEFF, 0x41}, 1},
        {"truncated three bytes", Bytes({0xE2, 0x82}), {}, 4},
        {"truncated after text", Bytes({0x41, 0xE2, 0x82}), {0x41}, 4},
        {"truncated four bytes", Bytes({0xF0, 0x9F, 0x98}), {}, 4},
        {"truncated two bytes", Bytes({0x41, 0x42, 0xC3}), {0x41, 0x42}, 4},
        {"lone continuation", Bytes({0x80}), {}, 4},
        {"byte F8", Bytes({0xF8}), {}, 4},
        {"byte FF", Bytes({0x41, 0xFF}), {0x41}, 4},
        {"bad continuation", Bytes({0xC3, 0x41}), {}, 4},
        {"bad third byte", Bytes({0x41, 0xE2, 0x82, 0x41}), {0x41}, 4},
    };
    const GUTF8Encoding* utf8 = GUTF8Encoding::GetDefault();
    for (const DecodeCase& c : cases) {
        GBuffer out = Bytes({0x99});
        EXPECT_EQ(utf8->ToUnicode(c.utf8, GUnicodeEncoding::GetDefault(), out), c.status) << c.what;
        EXPECT_EQ(UnitValues(out), c.units) << c.what;
        EXPECT_EQ(utf8->IsValid(c.utf8), c.status == 1) << c.what;
    }
}

TEST(UTF8Encoding, EncodesUTF16IncludingLoneSurrogates)
{
    struct Case {
        const char* what;
        GBuffer utf16;
        std::vector<int> utf8;
    };
    const Case cases[] = {
        {"empty", UnitBuffer({}), {}},
        {"ascii", UnitBuffer({0x41, 0x7F}), {0x41, 0x7F}},
        {"two bytes", UnitBuffer({0xE9, 0x7FF}), {0xC3, 0xA9, 0xDF, 0xBF}},
        {"three bytes", UnitBuffer({0x20AC}), {0xE2, 0x82, 0xAC}},
        {"pair", UnitBuffer({0xD83D, 0xDE00}), {0xF0, 0x9F, 0x98, 0x80}},
        {"lone high", UnitBuffer({0xD800}), {0xED, 0xA0, 0x80}},
        {"high at the end", UnitBuffer({0x41, 0xD83D}), {0x41, 0xED, 0xA0, 0xBD}},
        {"lone low", UnitBuffer({0xDE00, 0x41}), {0xED, 0xB8, 0x80, 0x41}},
        {"odd byte ignored", Bytes({0x41, 0x00, 0x42}), {0x41}},
    };
    for (const Case& c : cases) {
        GBuffer out;
        EXPECT_EQ(GUTF8Encoding::GetDefault()->ConvertFrom(c.utf16, GUnicodeEncoding::GetDefault(), out), 1)
            << c.what;
        EXPECT_EQ(ByteValues(out), c.utf8) << c.what;
    }
}

TEST(UTF8Encoding, RoundTripsThroughUTF16)
{
    const GBuffer text(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC");
    GBuffer utf16;
    GBuffer back;
    ASSERT_EQ(GUnicodeEncoding::GetDefault()->ConvertFrom(text, GUTF8Encoding::GetDefault(), utf16), 1);
    ASSERT_EQ(GUTF8Encoding::GetDefault()->ConvertFrom(utf16, GUnicodeEncoding::GetDefault(), back), 1);
    EXPECT_EQ(back, text);
}

TEST(UTF8Encoding, FailedSourceLeavesTheResultEmpty)
{
    GBuffer out("stale");
    EXPECT_EQ(GUTF8Encoding::GetDefault()->ConvertFrom(Bytes({0xE2, 0x82}), GUTF8Encoding::GetDefault(), out),
              4);
    EXPECT_EQ(out.GetLength(), 0);
}

TEST(UTF8Encoding, GlyphNames)
{
    const GUTF8Encoding* utf8 = GUTF8Encoding::GetDefault();
    GCharCode code;
    utf8->GlyphNameToCharCode(GBuffer("Euro"), code);
    EXPECT_EQ(ByteValues(code), (std::vector<int>{0xE2, 0x82, 0xAC}));
    GBuffer name;
    EXPECT_TRUE(utf8->CharCodeToGlyphName(code, name));
    EXPECT_EQ(Text(name), "Euro");

    utf8->GlyphNameToCharCode(GBuffer("A_B"), code);
    EXPECT_EQ(code.GetLength(), 0) << "a ligature of two characters has no single UTF-8 code";
    EXPECT_FALSE(utf8->CharCodeToGlyphName(GCharCode(Bytes({0xE2, 0x82})), name));
    EXPECT_EQ(name.GetLength(), 0);
}

TEST(UTF8Encoding, NameAndDefault)
{
    EXPECT_EQ(Text(GUTF8Encoding::GetDefault()->GetName()), "UTF-8Encoding");
    EXPECT_TRUE(GUTF8Encoding::GetDefault()->HasName(GBuffer("UTF-8Encoding")));
    EXPECT_FALSE(GUTF8Encoding::GetDefault()->HasName(GBuffer("UTF-8")));
    EXPECT_EQ(GUTF8Encoding::GetDefault()->CStringLength("abc"), 3);
}

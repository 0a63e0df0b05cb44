#include "foundation/core/GHashTable.h"
#include "foundation/core/GTable.h"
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

enum class Direct { MacRoman, WinAnsi, PDFDoc, ASCII };

int32 ConvertDirect(Direct inTarget, const GBuffer& inUTF16, GBuffer& outText)
{
    const GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    switch (inTarget) {
    case Direct::MacRoman:
        return unicode->ToMacRoman(inUTF16, nullptr, outText);
    case Direct::WinAnsi:
        return unicode->ToWinAnsi(inUTF16, nullptr, outText);
    case Direct::PDFDoc:
        return unicode->ToPDFDoc(inUTF16, nullptr, outText);
    case Direct::ASCII:
        break;
    }
    return unicode->ToASCII(inUTF16, nullptr, outText);
}

}  // namespace

TEST(UnicodeEncoding, DirectConversionsIntoByteEncodings)
{
    struct Case {
        const char* what;
        Direct target;
        GBuffer utf16;
        std::vector<int> bytes;
        int32 status;
    };
    const Case cases[] = {
        {"bullet to WinAnsi", Direct::WinAnsi, UnitBuffer({0x2022}), {0x95}, 1},
        {"no-break space to WinAnsi", Direct::WinAnsi, UnitBuffer({0x00A0}), {0x40}, 2},
        {"soft hyphen to WinAnsi", Direct::WinAnsi, UnitBuffer({0x00AD}), {0x40}, 2},
        {"space to WinAnsi", Direct::WinAnsi, UnitBuffer({0x0020}), {0x20}, 1},
        {"euro to WinAnsi", Direct::WinAnsi, UnitBuffer({0x20AC, 0xE9}), {0x80, 0xE9}, 1},
        {"zero to WinAnsi", Direct::WinAnsi, UnitBuffer({0x0000}), {0x40}, 2},
        {"euro to Mac Roman", Direct::MacRoman, UnitBuffer({0x20AC}), {0x40}, 2},
        {"currency to Mac Roman", Direct::MacRoman, UnitBuffer({0x00A4}), {0xDB}, 1},
        {"space to Mac Roman", Direct::MacRoman, UnitBuffer({0x0020}), {0x20}, 1},
        {"dagger to Mac Roman", Direct::MacRoman, UnitBuffer({0x2020}), {0xA0}, 1},
        {"divide to PDFDoc", Direct::PDFDoc, UnitBuffer({0x00F7}), {0x87}, 1},
        {"fraction to PDFDoc", Direct::PDFDoc, UnitBuffer({0x2044}), {0x40}, 2},
        {"hyphen to PDFDoc", Direct::PDFDoc, UnitBuffer({0x002D}), {0x2D}, 1},
        {"euro to PDFDoc", Direct::PDFDoc, UnitBuffer({0x20AC}), {0xA0}, 1},
        {"e acute to ASCII", Direct::ASCII, UnitBuffer({0x00E9}), {0x40}, 2},
        {"unit 6 to ASCII", Direct::ASCII, UnitBuffer({0x0006}), {0x40}, 2},
        {"unit 7 to ASCII", Direct::ASCII, UnitBuffer({0x0007}), {0x07}, 1},
        {"three bytes as one unit", Direct::ASCII, Bytes({0x41, 0x00, 0x42}), {0x41}, 1},
        {"one byte", Direct::ASCII, Bytes({0x41}), {}, 1},
        {"empty", Direct::MacRoman, UnitBuffer({}), {}, 1},
        {"surrogate pair", Direct::WinAnsi, UnitBuffer({0xD83D, 0xDE00}), {0x40, 0x40}, 2},
    };
    for (const Case& c : cases) {
        GBuffer out;
        EXPECT_EQ(ConvertDirect(c.target, c.utf16, out), c.status) << c.what;
        EXPECT_EQ(ByteValues(out), c.bytes) << c.what;
    }
}

TEST(UnicodeEncoding, ReplacementCharacterIsWidenedWithItsSign)
{
    GEncoding::SetReplacementCharacter('?');
    GBuffer out;
    EXPECT_EQ(GUnicodeEncoding::GetDefault()->ToASCII(UnitBuffer({0xE9}), nullptr, out), 2);
    EXPECT_EQ(ByteValues(out), std::vector<int>{'?'});
    GEncoding::SetReplacementCharacter('@');
    EXPECT_EQ(GEncoding::GetReplacementCharacter(), '@');
}

TEST(UnicodeEncoding, GlyphNameToCharCode)
{
    struct Case {
        const char* name;
        std::vector<int> code;
    };
    const Case cases[] = {
        {"A", {0x00, 0x41}},
        {"a.sc", {0x00, 0x61}},
        {"one.oldstyle", {0x00, 0x31}},
        {"f_f_i", {0xFB, 0x03}},
        {"A_B", {0x00, 0x41, 0x00, 0x42}},
        {"A_B.sc", {0x00, 0x41, 0x00, 0x42}},
        {"_A__B_", {0x00, 0x41, 0x00, 0x42}},
        {"A_nosuchglyph", {}},
        {"a1", {0x27, 0x01}},
        {"UPPER BLADE SCISSORS", {0x27, 0x01}},
        {"a4", {0x26, 0x0E}},
        {"Euro", {0x20, 0xAC}},
        {".notdef", {}},
        {".sc", {}},
        {"nosuchglyph", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        GCharCode code(uint8(0x99));
        GUnicodeEncoding::GetDefault()->GlyphNameToCharCode(GBuffer(c.name), code);
        EXPECT_EQ(ByteValues(code), c.code) << c.name;
    }
}

TEST(UnicodeEncoding, CharCodeToGlyphNameRanksNames)
{
    struct Case {
        GCharCode code;
        const char* name;
    };
    const Case cases[] = {
        {GCharCode(uint16(0x00B7)), "middot"},
        {GCharCode(uint16(0x2701)), "UPPER BLADE SCISSORS"},
        {GCharCode(uint16(0x0041)), "A"},
        {GCharCode(uint8(0x41)), "A"},
        {GCharCode(uint16(0x20AC)), "Euro"},
        {GCharCode(uint16(0x2022)), "bullet"},
        {GCharCode(uint16(0x0000)), nullptr},
        {GCharCode(0x002041, 3), nullptr},
        {GCharCode(), nullptr},
    };
    for (const Case& c : cases) {
        GBuffer name("stale");
        EXPECT_EQ(GUnicodeEncoding::GetDefault()->CharCodeToGlyphName(c.code, name), c.name != nullptr);
        EXPECT_EQ(Text(name), c.name != nullptr ? c.name : "");
    }
}

TEST(UnicodeEncoding, GetGlyphNamesListsEveryNameInRank)
{
    GTable<GBuffer> names;
    GUnicodeEncoding::GetDefault()->GetGlyphNames(GCharCode(uint16(0x00B7)), names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(Text(names[0]), "middot");
    EXPECT_EQ(Text(names[1]), "periodcentered");

    GUnicodeEncoding::GetDefault()->GetGlyphNames(GCharCode(uint16(0x2701)), names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(Text(names[1]), "a1");

    // U+0020 has "space" and "spacehackarabic": the shorter ranks first.
    GUnicodeEncoding::GetDefault()->GetGlyphNames(GCharCode(uint16(0x0020)), names);
    ASSERT_GE(names.GetCount(), 2);
    EXPECT_EQ(Text(names[0]), "space");

    GUnicodeEncoding::GetDefault()->GetGlyphNames(GCharCode(0x002041, 3), names);
    EXPECT_EQ(names.GetCount(), 0);
}

TEST(UnicodeEncoding, DingbatNumberNames)
{
    struct Case {
        const char* name;
        bool dingbat;
    };
    const Case cases[] = {
        {"a1", true},  {"a191", true}, {"a0", true},   {"a01", false},        {"a", false},
        {"ab", false}, {"A1", false},  {"a1b", false}, {"a2147483647", true}, {"a2147483648", false},
        {"a-1", true}, {"a-0", false}, {"a+1", false}, {"a-", false},         {"a-2147483648", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsDingbatNumberName(GBuffer(c.name)), c.dingbat) << c.name;
}

TEST(UnicodeEncoding, CompatibilityCharacters)
{
    struct Case {
        GCharCode code;
        int mapped;
    };
    const Case cases[] = {
        {GCharCode(uint16(0x00B5)), 0x03BC}, {GCharCode(uint16(0x00A0)), 0x0020},
        {GCharCode(uint16(0x00AD)), 0x002D}, {GCharCode(uint16(0x2F00)), 0x4E00},
        {GCharCode(uint16(0x0041)), -1},     {GCharCode(0x0000B5, 3), -1},
    };
    for (const Case& c : cases) {
        GCharCode out(uint8(0x99));
        const bool found = GUnicodeEncoding::GetDefault()->GetCompatibilityCharacter(c.code, out);
        EXPECT_EQ(found, c.mapped >= 0);
        EXPECT_EQ(out.GetValue(), c.mapped >= 0 ? uint32(c.mapped) : 0x99u);
    }
}

TEST(UnicodeEncoding, TextOperations)
{
    const GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    const char16_t text[] = u"ab";
    EXPECT_EQ(unicode->CStringLength(reinterpret_cast<const char*>(text)), 4);
    const char16_t empty[] = u"";
    EXPECT_EQ(unicode->CStringLength(reinterpret_cast<const char*>(empty)), 0);
    EXPECT_TRUE(unicode->IsValid(UnitBuffer({0xD800})));
    EXPECT_TRUE(unicode->IsValid(UnitBuffer({})));
    EXPECT_EQ(Text(unicode->GetName()), "UnicodeEncoding");

    GBuffer composed = UnitBuffer({0x65, 0x301});
    unicode->Normalize(composed);
    EXPECT_EQ(UnitValues(composed), std::vector<int>{0xE9});

    GBuffer copy;
    EXPECT_EQ(unicode->ConvertFrom(UnitBuffer({0x41, 0xD800}), unicode, copy), 1);
    EXPECT_EQ(UnitValues(copy), (std::vector<int>{0x41, 0xD800}));
}

TEST(UnicodeEncoding, GlyphNameMapHoldsEveryName)
{
    const GHashTable<GBuffer, uint16>* map = GUnicodeEncoding::GetGlyphNameMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetCount(), 4574);
    ASSERT_NE(map->Lookup(GBuffer("periodcentered")), nullptr);
    EXPECT_EQ(*map->Lookup(GBuffer("periodcentered")), 0x00B7);
}

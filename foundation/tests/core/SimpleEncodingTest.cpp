/*
 * Checks the single-byte encodings Standard, WinAnsi, MacRoman, MacExpert and PDFDoc through the
 * GSimpleEncoding interface. Conversion calls return 1 when everything converts and 2 when
 * something doesn't, and each unconvertible code or character is written as 0x40 in its place.
 * Table tests map single codes to UTF-16 units and back, and glyph names to codes and back. A loop
 * round-trips every code from 1 to 255. The last test builds its own encoding to show an entry
 * that expands to two units.
 */
#include "foundation/core/GMacExpertEncoding.h"
#include "foundation/core/GMacRomanEncoding.h"
#include "foundation/core/GPDFDocEncoding.h"
#include "foundation/core/GStandardEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"

#include "foundation/tests/TestBytes.h"

#include <gtest/gtest.h>

using foundationtest::Bytes;
using foundationtest::ByteValues;
using foundationtest::Text;
using foundationtest::UnitBuffer;
using foundationtest::UnitValues;

namespace {

struct Named {
    const char* name;
    GSimpleEncoding* encoding;
};

// Pairs each shared default instance with the name it must report, for loops over all five
// encodings.
std::vector<Named> AllEncodings()
{
    return {{"StandardEncoding", GStandardEncoding::GetDefault()},
            {"WinAnsiEncoding", GWinAnsiEncoding::GetDefault()},
            {"MacRomanEncoding", GMacRomanEncoding::GetDefault()},
            {"MacExpertEncoding", GMacExpertEncoding::GetDefault()},
            {"PDFDocEncoding", GPDFDocEncoding::GetDefault()}};
}

// One pairing of a code and a character. A -1 on either side means that side has no counterpart,
// and the test then expects status 2 and 0x40 in the output.
struct CodeCase {
    GSimpleEncoding* encoding;
    int code;
    int unicode;  // -1: no character
};

}  // namespace

TEST(SimpleEncoding, NamesAndEmptyTexts)
{
    for (const Named& n : AllEncodings()) {
        ASSERT_NE(n.encoding, nullptr) << n.name;
        EXPECT_EQ(Text(n.encoding->GetName()), n.name);
        // Preloading 'stale' shows that each conversion replaces the output rather than appending
        // to it.
        GBuffer out("stale");
        EXPECT_EQ(n.encoding->ToUnicode(GBuffer(), nullptr, out), 1) << n.name;
        EXPECT_EQ(out.GetLength(), 0);
        // One byte is no complete UTF-16 unit, and FromUnicode gives empty output with status 1.
        EXPECT_EQ(n.encoding->FromUnicode(Bytes({0x41}), out), 1) << n.name;
        EXPECT_EQ(out.GetLength(), 0);
        // Converting from an empty buffer in another encoding also succeeds with empty output.
        EXPECT_EQ(n.encoding->ConvertFrom(GBuffer(), GUnicodeEncoding::GetDefault(), out), 1) << n.name;
        // Code 0 has no character anywhere.
        EXPECT_EQ(n.encoding->ToUnicode(Bytes({0x00}), nullptr, out), 2) << n.name;
        EXPECT_EQ(UnitValues(out), std::vector<int>{0x40}) << n.name;
    }
}

TEST(SimpleEncoding, CodesIntoUTF16)
{
    // Several codes may read as the same character. In WinAnsi both 0x81 and 0x95 give U+2022, and
    // 0xA0 and 0xAD read as plain space and hyphen. PDFDoc gives U+00F7 for both 0x87 and 0xF7.
    const CodeCase cases[] = {
        {GWinAnsiEncoding::GetDefault(), 0x81, 0x2022},   {GWinAnsiEncoding::GetDefault(), 0x95, 0x2022},
        {GWinAnsiEncoding::GetDefault(), 0xA0, 0x0020},   {GWinAnsiEncoding::GetDefault(), 0xAD, 0x002D},
        {GWinAnsiEncoding::GetDefault(), 0x80, 0x20AC},   {GWinAnsiEncoding::GetDefault(), 0x0B, -1},
        {GMacRomanEncoding::GetDefault(), 0xDB, 0x00A4},  {GMacRomanEncoding::GetDefault(), 0xCA, 0x0020},
        {GMacRomanEncoding::GetDefault(), 0xF0, -1},      {GMacRomanEncoding::GetDefault(), 0x0A, 0x000A},
        {GPDFDocEncoding::GetDefault(), 0x87, 0x00F7},    {GPDFDocEncoding::GetDefault(), 0xF7, 0x00F7},
        {GPDFDocEncoding::GetDefault(), 0x8A, 0x002D},    {GPDFDocEncoding::GetDefault(), 0xA0, 0x20AC},
        {GPDFDocEncoding::GetDefault(), 0x9F, -1},        {GStandardEncoding::GetDefault(), 0x27, 0x2019},
        {GStandardEncoding::GetDefault(), 0x60, 0x2018},  {GStandardEncoding::GetDefault(), 0xA9, 0x0027},
        {GStandardEncoding::GetDefault(), 0xAE, 0xFB01},  {GStandardEncoding::GetDefault(), 0x80, -1},
        {GMacExpertEncoding::GetDefault(), 0x56, 0xFB00}, {GMacExpertEncoding::GetDefault(), 0x61, 0xF761},
        {GMacExpertEncoding::GetDefault(), 0x3C, -1},
    };
    for (const CodeCase& c : cases) {
        GBuffer out;
        const int32 status = c.encoding->ToUnicode(Bytes({c.code}), nullptr, out);
        EXPECT_EQ(status, c.unicode >= 0 ? 1 : 2) << Text(c.encoding->GetName()) << " " << c.code;
        EXPECT_EQ(UnitValues(out), std::vector<int>{c.unicode >= 0 ? c.unicode : 0x40})
            << Text(c.encoding->GetName()) << " " << c.code;
    }
}

TEST(SimpleEncoding, UTF16IntoCodes)
{
    // Going back, a character shared by several codes yields one of them: U+2022 gives 0x95 in
    // WinAnsi. Characters outside the table, such as U+00A0 in WinAnsi or the euro sign in
    // MacRoman, give status 2.
    const CodeCase cases[] = {
        {GWinAnsiEncoding::GetDefault(), 0x95, 0x2022},   {GWinAnsiEncoding::GetDefault(), 0x20, 0x0020},
        {GWinAnsiEncoding::GetDefault(), 0x2D, 0x002D},   {GWinAnsiEncoding::GetDefault(), 0x80, 0x20AC},
        {GWinAnsiEncoding::GetDefault(), -1, 0x00A0},     {GWinAnsiEncoding::GetDefault(), -1, 0x3042},
        {GMacRomanEncoding::GetDefault(), 0xDB, 0x00A4},  {GMacRomanEncoding::GetDefault(), -1, 0x20AC},
        {GMacRomanEncoding::GetDefault(), 0x20, 0x0020},  {GPDFDocEncoding::GetDefault(), 0x87, 0x00F7},
        {GPDFDocEncoding::GetDefault(), 0x2D, 0x002D},    {GPDFDocEncoding::GetDefault(), -1, 0x2044},
        {GStandardEncoding::GetDefault(), 0xA9, 0x0027},  {GStandardEncoding::GetDefault(), 0x27, 0x2019},
        {GMacExpertEncoding::GetDefault(), 0x56, 0xFB00},
    };
    for (const CodeCase& c : cases) {
        GBuffer out;
        const int32 status = c.encoding->FromUnicode(UnitBuffer({c.unicode}), out);
        EXPECT_EQ(status, c.code >= 0 ? 1 : 2) << Text(c.encoding->GetName()) << " " << c.unicode;
        EXPECT_EQ(ByteValues(out), std::vector<int>{c.code >= 0 ? c.code : 0x40})
            << Text(c.encoding->GetName()) << " " << c.unicode;
    }
    GBuffer out;
    // A surrogate pair counts as two unconvertible units, so it produces two 0x40 bytes rather
    // than one.
    EXPECT_EQ(GWinAnsiEncoding::GetDefault()->FromUnicode(UnitBuffer({0xD83D, 0xDE00}), out), 2);
    EXPECT_EQ(ByteValues(out), (std::vector<int>{0x40, 0x40}));
}

TEST(SimpleEncoding, GlyphNamesBothWays)
{
    struct Case {
        GSimpleEncoding* encoding;
        int code;
        const char* name;  // null: no glyph name
    };
    // A code can have a glyph name even where it reads as another code's character: in WinAnsi,
    // 0x7F and 0x81 both name 'bullet'. A code with no name returns false and clears the stale
    // output.
    const Case byCode[] = {
        {GWinAnsiEncoding::GetDefault(), 0x81, "bullet"},
        {GWinAnsiEncoding::GetDefault(), 0x7F, "bullet"},
        {GWinAnsiEncoding::GetDefault(), 0xA0, "space"},
        {GWinAnsiEncoding::GetDefault(), 0xAD, "hyphen"},
        {GMacRomanEncoding::GetDefault(), 0xCA, "space"},
        {GMacRomanEncoding::GetDefault(), 0x0A, nullptr},
        {GStandardEncoding::GetDefault(), 0x27, "quoteright"},
        {GStandardEncoding::GetDefault(), 0x60, "quoteleft"},
        {GMacExpertEncoding::GetDefault(), 0x61, "Asmall"},
        {GPDFDocEncoding::GetDefault(), 0x18, "breve"},
    };
    for (const Case& c : byCode) {
        GBuffer name("stale");
        EXPECT_EQ(c.encoding->CharCodeToGlyphName(GCharCode(uint8(c.code)), name), c.name != nullptr)
            << c.code;
        EXPECT_EQ(Text(name), c.name != nullptr ? c.name : "") << c.code;
    }
    const Case byName[] = {
        {GWinAnsiEncoding::GetDefault(), 0x95, "bullet"},   {GWinAnsiEncoding::GetDefault(), 0x20, "space"},
        {GWinAnsiEncoding::GetDefault(), 0x2D, "hyphen"},   {GMacRomanEncoding::GetDefault(), 0x20, "space"},
        {GMacExpertEncoding::GetDefault(), 0x61, "Asmall"}, {GStandardEncoding::GetDefault(), -1, "Euro"},
    };
    for (const Case& c : byName) {
        // The code is preloaded with two bytes so the test can see it replaced. A name the
        // encoding lacks, such as 'Euro' in StandardEncoding, leaves it empty.
        GCharCode code(uint16(0x9999));
        c.encoding->GlyphNameToCharCode(GBuffer(c.name), code);
        EXPECT_EQ(ByteValues(code), c.code >= 0 ? std::vector<int>{c.code} : std::vector<int>{}) << c.name;
    }
    GBuffer name;
    // A two-byte code is no code of a single-byte encoding, so the lookup fails and the name is
    // emptied.
    EXPECT_FALSE(GWinAnsiEncoding::GetDefault()->CharCodeToGlyphName(GCharCode(uint16(0x0041)), name));
    EXPECT_EQ(name.GetLength(), 0);
}

TEST(SimpleEncoding, EveryCodeWithACharacterRoundTrips)
{
    for (const Named& n : AllEncodings()) {
        // Code 0 never has a character, and any other code that fails to read is skipped too.
        for (int code = 1; code < 256; ++code) {
            GBuffer utf16;
            if (n.encoding->ToUnicode(Bytes({code}), nullptr, utf16) != 1)
                continue;
            GBuffer back;
            ASSERT_EQ(n.encoding->FromUnicode(utf16, back), 1) << n.name << " " << code;
            GBuffer again;
            // A character with two codes comes back as its first code, which reads the same.
            ASSERT_EQ(n.encoding->ToUnicode(back, nullptr, again), 1);
            EXPECT_EQ(again, utf16) << n.name << " " << code;
        }
    }
}

TEST(SimpleEncoding, CharactersOfSeveralUnits)
{
    // The AddRef and Release pair brackets the whole use of the new encoding.
    auto* custom = new GSimpleEncoding(GBuffer("TestEncoding"));
    custom->AddRef();
    // Code 0x41 reads as two UTF-16 units, given here as big-endian bytes.
    custom->SetEntry(0x41, GBuffer("A_B"), GCharCode(Bytes({0x00, 0x41, 0x00, 0x42})), false);
    custom->SetEntry(0x43, uint16(0x43));
    GBuffer out;
    // 0x43 converts to one unit and 0x41 to two, while unset 0x44 becomes 0x40, so the call
    // reports 2 for the whole text.
    EXPECT_EQ(custom->ToUnicode(Bytes({0x43, 0x41, 0x44}), nullptr, out), 2);
    EXPECT_EQ(UnitValues(out), (std::vector<int>{0x43, 0x41, 0x42, 0x40}));
    EXPECT_TRUE(custom->HasCode(0x41));
    EXPECT_FALSE(custom->HasCode(0x44));
    custom->Release();
}

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GMacExpertEncoding.h"
#include "foundation/core/GSimpleEncoding.h"
#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"

#include "foundation/tests/TestBytes.h"

#include <gtest/gtest.h>

using foundationtest::Bytes;
using foundationtest::ByteValues;
using foundationtest::Text;
using foundationtest::UnitBuffer;

TEST(EncodingFramework, TwoStepConversionsCombineTheirStatuses)
{
    struct Case {
        const char* what;
        const GEncoding* source;
        GBuffer text;
        std::vector<int> bytes;
        int32 status;
    };
    const GEncoding* utf8 = GUTF8Encoding::GetDefault();
    const GEncoding* ascii = GASCIIEncoding::GetDefault();
    const Case cases[] = {
        {"both exact", utf8, GBuffer("A\xC3\xA9"), {0x41, 0xE9}, 1},
        {"first replaces", ascii, Bytes({0x41, 0x80}), {0x41, 0x40}, 3},
        {"second replaces", utf8, GBuffer("\xE3\x81\x82"), {0x40}, 3},
        {"both replace", utf8, Bytes({0x00, 0xE3, 0x81, 0x82}), {0x40, 0x40}, 2},
        {"empty", utf8, GBuffer(), {}, 1},
    };
    for (const Case& c : cases) {
        GBuffer direct;
        EXPECT_EQ(c.source->ToWinAnsi(c.text, GWinAnsiEncoding::GetDefault(), direct), c.status) << c.what;
        EXPECT_EQ(ByteValues(direct), c.bytes) << c.what;
    }
}

TEST(EncodingFramework, FailedFirstStepLeavesTheOutputAlone)
{
    GBuffer out("kept");
    EXPECT_EQ(GUTF8Encoding::GetDefault()->ToASCII(Bytes({0xE2, 0x82}), nullptr, out), 4);
    EXPECT_EQ(Text(out), "kept");
}

TEST(EncodingFramework, CustomConversionFallsBackToGlyphNames)
{
    auto* custom = new GSimpleEncoding(GBuffer("TestEncoding"));
    custom->AddRef();
    custom->SetEntry(0x41, GBuffer("bullet"));
    custom->SetEntry(0x42, GBuffer("Asmall"));
    custom->SetEntry(0x43, GBuffer("eacute"), uint16(0xE9));
    struct Case {
        const char* what;
        const GEncoding* source;
        GBuffer text;
        std::vector<int> bytes;
        int32 status;
    };
    const GEncoding* unicode = GUnicodeEncoding::GetDefault();
    const Case cases[] = {
        {"exact through UTF-16", unicode, UnitBuffer({0xE9}), {0x43}, 1},
        {"by glyph name from units", unicode, UnitBuffer({0x2022, 0xE9}), {0x41, 0x43}, 1},
        {"character the target knows only by name",
         GMacExpertEncoding::GetDefault(),
         Bytes({0x61}),
         {0x42},
         1},
        {"one name missing keeps the UTF-16 result", unicode, UnitBuffer({0x2022, 0x3042}), {0x40, 0x40}, 2},
        {"replaced source gives nothing", GASCIIEncoding::GetDefault(), Bytes({0x80}), {}, 2},
        {"failed source gives nothing", GUTF8Encoding::GetDefault(), Bytes({0xE2}), {}, 4},
        {"empty", unicode, GBuffer(), {}, 1},
    };
    for (const Case& c : cases) {
        GBuffer out("stale");
        EXPECT_EQ(custom->ConvertFrom(c.text, c.source, out), c.status) << c.what;
        EXPECT_EQ(ByteValues(out), c.bytes) << c.what;
    }
    EXPECT_TRUE(custom->IsValid(Bytes({0x43})));
    EXPECT_FALSE(custom->IsValid(Bytes({0x41})));
    EXPECT_TRUE(custom->IsValid(GBuffer()));
    custom->Release();
}

TEST(EncodingFramework, HasNameComparesWholeNames)
{
    const GEncoding* winAnsi = GWinAnsiEncoding::GetDefault();
    EXPECT_TRUE(winAnsi->HasName(GBuffer("WinAnsiEncoding")));
    EXPECT_FALSE(winAnsi->HasName(GBuffer("WinAnsi")));
    EXPECT_FALSE(winAnsi->HasName(GBuffer("WinAnsiEncodingX")));
}

TEST(EncodingFramework, SetDefaultHoldsOneReference)
{
    GUTF8Encoding* installed = GUTF8Encoding::GetDefault();
    installed->AddRef();
    auto* fresh = new GUTF8Encoding;
    fresh->AddRef();

    GUTF8Encoding::SetDefault(fresh);
    EXPECT_EQ(GUTF8Encoding::GetDefault(), fresh);
    EXPECT_EQ(fresh->GetRefCount(), 2);
    EXPECT_EQ(installed->GetRefCount(), 1);

    GUTF8Encoding::SetDefault(installed);
    EXPECT_EQ(fresh->GetRefCount(), 1);
    EXPECT_EQ(installed->GetRefCount(), 2);
    fresh->Release();
    installed->Release();
    EXPECT_EQ(GUTF8Encoding::GetDefault(), installed);
}

TEST(EncodingFramework, LineEndIsACarriageReturnInASCII)
{
    const GString lineEnd = GGetLineEnd();
    EXPECT_EQ(lineEnd.GetEncoding(), GASCIIEncoding::GetDefault());
    EXPECT_EQ(Text(lineEnd.GetBuffer()), "\r");
}

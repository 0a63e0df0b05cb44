/*
 * Checks the bridges between std::string or std::wstring and the library's GBuffer and GString.
 * Byte bridges keep embedded zero bytes. Conversion to a wide string decodes UTF-8, stops at a
 * zero byte and throws std::range_error on a cut-off sequence. Conversions into a given encoding
 * keep that encoding on the result, and characters the target can't hold come out as '@'.
 */
#include "foundation/tests/TestBytes.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTestSupport.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GStdString.h"
#include "foundation/core/GUTF8Encoding.h"

#include <stdexcept>

using foundationtest::Bytes;
using foundationtest::Text;
using foundationtest::Utf16;

TEST_F(StringTest, StdStringBridges)
{
    const std::string withZero("a\0b", 3);
    EXPECT_EQ(Text(StdStringToGBuffer(withZero)), withZero);
    EXPECT_EQ(GBufferToStdString(Bytes(withZero)), withZero);
    // The wide conversion ends at the zero byte, keeping only 'a'.
    EXPECT_EQ(GBufferToStdWString(Bytes(withZero)), L"a");

    GString empty = StdStringToGString(std::string(), GUTF8Encoding::GetDefault());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetEncoding(), GUTF8Encoding::GetDefault());

    GString text = StdStringToGString("\xC3\xA9t\xC3\xA9", GUTF8Encoding::GetDefault());
    EXPECT_EQ(text.GetEncoding(), GUTF8Encoding::GetDefault());
    EXPECT_EQ(GStringToStdString(text, GUTF8Encoding::GetDefault()), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(GStringToStdString(Utf16(u"\u00E9"), GASCIIEncoding::GetDefault()), "@");
    EXPECT_EQ(GStringToStdWString(text), L"\u00E9t\u00E9");

    GString assigned("old");
    AssignStdString("xy", GASCIIEncoding::GetDefault(), assigned);
    EXPECT_EQ(Text(assigned.GetBuffer()), "xy");
}

TEST_F(StringTest, WideStringDecoding)
{
    // A four-byte UTF-8 sequence decodes to one wide character holding the whole code point, as
    // the size check requires.
    const std::wstring smiley = GBufferToStdWString(Bytes("\xF0\x9F\x98\x80"));
    ASSERT_EQ(smiley.size(), 1u);
    EXPECT_EQ(static_cast<unsigned long>(smiley[0]), 0x1F600ul);
    EXPECT_THROW(GBufferToStdWString(Bytes("\xC3")), std::range_error);
    EXPECT_EQ(GBufferToStdWString(GBuffer()), L"");
}

/*
 * Exercises GText2BinStream as a writer: the UTF-16 mark written on construction, the
 * carriage-return line end, escaping in quoted strings and the lack of seeking. The last test
 * writes a file in three encodings and reads it back with GBin2TextStream, checking the writer's
 * format against the reader's parsing.
 */
#include "foundation/core/GBin2TextStream.h"
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GBufferedInStreamDecorator.h"
#include "foundation/core/GFileInStream.h"
#include "foundation/core/GFileOutStream.h"
#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GMemoryOutStream.h"
#include "foundation/core/GText2BinStream.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"

#include "foundation/tests/core/FileTestSupport.h"
#include "foundation/tests/core/TextTestSupport.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

using texttest::Text;
using texttest::UTF8;

namespace {

GString FromUTF8(const std::string& inText)
{
    return GString(inText.c_str(), GUTF8Encoding::GetDefault(), GString::kToUnicode);
}

}  // namespace

TEST(TextWriterTest, OnlyUTF16StartsWithAMark)
{
    GBuffer wide;
    {
        GMemoryOutStream target(wide);
        GText2BinStream writer(target, GUnicodeEncoding::GetDefault());
    }
    // The mark appears though nothing was written; the UTF-8 writer below adds no mark, even after
    // a write.
    EXPECT_EQ(Text(wide), "\xFF\xFE");

    GBuffer narrow;
    {
        GMemoryOutStream target(narrow);
        GText2BinStream writer(target, GUTF8Encoding::GetDefault());
        writer.WriteString(GString());
    }
    EXPECT_TRUE(narrow.IsEmpty());
}

TEST(TextWriterTest, LineEndIsTheCarriageReturnAlone)
{
    const struct {
        GEncoding* encoding;
        std::string bytes;
    } cases[] = {
        {GWinAnsiEncoding::GetDefault(), "\r"},
        {GUTF8Encoding::GetDefault(), "\r"},
        {GUnicodeEncoding::GetDefault(), std::string("\xFF\xFE\r\0", 4)},
    };
    for (const auto& entry : cases) {
        GBuffer bytes;
        GMemoryOutStream target(bytes);
        GText2BinStream writer(target, entry.encoding);
        writer.WriteLineEnd();
        EXPECT_EQ(Text(bytes), entry.bytes);
    }
}

TEST(TextWriterTest, QuotedStringsAreEscaped)
{
    GBuffer bytes;
    GMemoryOutStream target(bytes);
    GText2BinStream writer(target, GUTF8Encoding::GetDefault());
    writer.WriteQuoted(GString("a\"\t\\b"));
    // The quote and backslash each gain a backslash and the tab becomes \t.
    EXPECT_EQ(Text(bytes), "\"a\\\"\\t\\\\b\"");
}

TEST(TextWriterTest, SeekMovesNothing)
{
    GBuffer bytes;
    GMemoryOutStream target(bytes);
    GText2BinStream writer(target, GUTF8Encoding::GetDefault());
    writer.WriteString(GString("abc"));
    // Seek reports 0 and Rewind does nothing, so d lands after abc.
    EXPECT_EQ(writer.Seek(-2), 0);
    writer.Rewind();
    writer.WriteString(GString("d"));
    EXPECT_EQ(Text(bytes), "abcd");
}

TEST(TextWriterTest, WriteAndReadBackAFileInEveryEncoding)
{
    GSetLineEnd(true, false);
    travok::testing::TemporaryFolder folder("text-files");
    // The \r\n pair inside the value reads back as a lone \r under the line-end setting made
    // above.
    const std::string value = u8"line one\r\nzwei \u00E9\ttab \"quoted\" back\\slash";
    const std::string readBack = u8"line one\rzwei \u00E9\ttab \"quoted\" back\\slash";
    GEncoding* const encodings[] = {GUnicodeEncoding::GetDefault(), GUTF8Encoding::GetDefault(),
                                    GWinAnsiEncoding::GetDefault()};
    for (GEncoding* encoding : encodings) {
        const std::string path = folder.File("text.txt");
        {
            GText2BinStream writer(new GFileOutStream(filetest::Path(path), true), encoding);
            writer.WriteString(FromUTF8(u8"Key\u00E9"));
            writer.WriteString(GString("\t"));
            writer.WriteQuoted(FromUTF8(value));
            writer.WriteLineEnd();
            writer.WriteString(GString("next"));
        }
        // A UTF-16 file names itself by its mark; the others are told.
        GEncoding* given = encoding == GUnicodeEncoding::GetDefault() ? nullptr : encoding;
        GBin2TextStream reader(new GBufferedInStreamDecorator(new GFileInStream(filetest::Path(path)), 1024),
                               given);
        EXPECT_EQ(reader.GetEncoding(), encoding);
        GString token;
        // ReadWord stops at the tab that SkipWhiteSpace passes; after the closing quote ReadLine
        // gives the empty rest of that line, then next, then false at end of file.
        ASSERT_TRUE(reader.ReadWord(token));
        EXPECT_EQ(UTF8(token), u8"Key\u00E9");
        reader.SkipWhiteSpace(false);
        ASSERT_TRUE(reader.ReadQuotedString(token));
        EXPECT_EQ(UTF8(token), readBack);
        ASSERT_TRUE(reader.ReadLine(token));
        EXPECT_TRUE(token.IsEmpty());
        ASSERT_TRUE(reader.ReadLine(token));
        EXPECT_EQ(UTF8(token), "next");
        EXPECT_FALSE(reader.ReadLine(token));
    }
}

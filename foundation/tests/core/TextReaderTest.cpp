/*
 * Exercises GBin2TextStream as a reader: encoding detection from byte-order marks, lines, words
 * and quoted strings, whitespace skipping, block boundaries and bad input. Each test builds a
 * Reader, which chains a memory stream, a block-buffered decorator and the text stream over one
 * owned buffer, then calls the reading methods in sequence. A parameterized suite repeats the line
 * and token tests for each UTF-8 and UTF-16 form, marked or not, given or detected.
 */
#include "foundation/core/GBin2TextStream.h"
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GBufferedInStreamDecorator.h"
#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"

#include "foundation/tests/core/TextTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using texttest::Bytes;
using texttest::UTF16;
using texttest::UTF8;

namespace {

// A reader over bytes through the block buffer the library's readers use.
struct Reader {
    // Members are built in declaration order, so the buffer comes first and each stream follows
    // the one it wraps; reordering would hand a stream an unbuilt source.
    GBuffer bytes;  // read in place by the memory stream
    GMemoryInStream memory;
    GBufferedInStreamDecorator buffered;
    GBin2TextStream text;

    // A null encoding makes the text stream detect one from the leading bytes.
    Reader(const std::string& inBytes, GEncoding* inEncoding, int32 inBlockSize = 1024)
        : bytes(Bytes(inBytes)), memory(bytes), buffered(memory, inBlockSize), text(buffered, inEncoding)
    {}
};

std::vector<std::string> ReadLines(GBin2TextStream& ioStream)
{
    std::vector<std::string> lines;
    GString line;
    while (ioStream.ReadLine(line))
        lines.push_back(UTF8(line));
    return lines;
}

enum class Form {
    UTF8WithMark,
    UTF8Plain,
    UTF8Given,
    UTF16LEWithMark,
    UTF16BEWithMark,
    UTF16LEGiven,
    UTF16BEGiven
};

struct FormCase {
    Form form;
    const char* name;
};

// Big-endian UTF-16 always carries a mark, even when the encoding is given, while given
// little-endian text has none; the UTF-8 forms differ only in the mark.
std::string Encode(Form inForm, const std::u16string& inText, const std::string& inUTF8)
{
    switch (inForm) {
    case Form::UTF8WithMark:
        return "\xEF\xBB\xBF" + inUTF8;
    case Form::UTF8Plain:
    case Form::UTF8Given:
        return inUTF8;
    case Form::UTF16LEWithMark:
        return UTF16(inText, false, true);
    case Form::UTF16BEWithMark:
    case Form::UTF16BEGiven:
        return UTF16(inText, true, true);
    case Form::UTF16LEGiven:
        return UTF16(inText, false, false);
    }
    return {};
}

GEncoding* GivenEncoding(Form inForm)
{
    switch (inForm) {
    case Form::UTF8Given:
        return GUTF8Encoding::GetDefault();
    case Form::UTF16LEGiven:
    case Form::UTF16BEGiven:
        return GUnicodeEncoding::GetDefault();
    default:
        return nullptr;
    }
}

class TextFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(TextFormTest, LinesInEveryLineEndStyle)
{
    const Form form = GetParam().form;
    for (const std::u16string lineEnd : {u"\r", u"\n", u"\r\n"}) {
        // Each line-end style yields four lines, the doubled end giving an empty one, so \r\n
        // counts as a single end.
        const std::u16string text = u"one" + lineEnd + u"zwei \u00E9\u20AC" + lineEnd + lineEnd + u"three";
        std::string utf8;
        // Each unit is encoded alone in one to three bytes, which holds as the text has no
        // surrogates: é, U+00E9, gives C3 A9 and €, U+20AC, gives E2 82 AC.
        for (char16_t unit : text) {
            if (unit < 0x80) {
                utf8 += char(unit);
            } else if (unit < 0x800) {
                utf8 += char(0xC0 | (unit >> 6));
                utf8 += char(0x80 | (unit & 0x3F));
            } else {
                utf8 += char(0xE0 | (unit >> 12));
                utf8 += char(0x80 | ((unit >> 6) & 0x3F));
                utf8 += char(0x80 | (unit & 0x3F));
            }
        }
        Reader reader(Encode(form, text, utf8), GivenEncoding(form));
        EXPECT_EQ(ReadLines(reader.text),
                  (std::vector<std::string>{"one", u8"zwei \u00E9\u20AC", "", "three"}));
    }
}

TEST_P(TextFormTest, WordsAndQuotedStrings)
{
    const Form form = GetParam().form;
    const std::u16string text = u"  key\t\"va\\\"lue\"\r\nnext";
    const std::string utf8 = "  key\t\"va\\\"lue\"\r\nnext";
    Reader reader(Encode(form, text, utf8), GivenEncoding(form));
    GString word;
    // ReadWord skips the leading blanks and stops at the tab, which SkipWhiteSpace then passes;
    // the next word is found beyond the line end, and end of input gives false.
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "key");
    reader.text.SkipWhiteSpace(false);
    ASSERT_TRUE(reader.text.ReadQuotedString(word));
    EXPECT_EQ(UTF8(word), "va\"lue");
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "next");
    EXPECT_FALSE(reader.text.ReadWord(word));
}

INSTANTIATE_TEST_SUITE_P(Forms, TextFormTest,
                         ::testing::Values(FormCase{Form::UTF8WithMark, "UTF8WithMark"},
                                           FormCase{Form::UTF8Plain, "UTF8Plain"},
                                           FormCase{Form::UTF8Given, "UTF8Given"},
                                           FormCase{Form::UTF16LEWithMark, "UTF16LEWithMark"},
                                           FormCase{Form::UTF16BEWithMark, "UTF16BEWithMark"},
                                           FormCase{Form::UTF16LEGiven, "UTF16LEGiven"},
                                           FormCase{Form::UTF16BEGiven, "UTF16BEGiven"}),
                         [](const ::testing::TestParamInfo<FormCase>& inInfo) {
                             return std::string(inInfo.param.name);
                         });

TEST(TextReaderTest, DetectionChoosesTheEncodingFromTheMark)
{
    const struct {
        std::string bytes;
        GEncoding* encoding;
        bool wide;
    } cases[] = {
        {std::string("\xFF\xFE"
                     "A\0",
                     4),
         GUnicodeEncoding::GetDefault(), true},
        {std::string("\xFE\xFF\0A", 4), GUnicodeEncoding::GetDefault(), true},
        {"\xEF\xBB\xBF"
         "A",
         GUTF8Encoding::GetDefault(), false},
        {"A", GetSystemEncoding(), false},
        {"", GetSystemEncoding(), false},
    };
    // Only the UTF-16 marks make the stream wide; without a mark, empty input included, the system
    // encoding is chosen.
    for (const auto& entry : cases) {
        Reader reader(entry.bytes, nullptr);
        EXPECT_EQ(reader.text.GetEncoding(), entry.encoding);
        EXPECT_EQ(reader.text.IsWide(), entry.wide);
        GString word;
        EXPECT_EQ(reader.text.ReadWord(word), !entry.bytes.empty());
        EXPECT_EQ(UTF8(word), entry.bytes.empty() ? "" : "A");
    }
}

TEST(TextReaderTest, PlainTextDetectionConsumesNothing)
{
    Reader reader("ab", nullptr);
    GBuffer raw;
    // Detection leaves both bytes in place, and Read returns the 2 it got rather than the 10 asked
    // for.
    EXPECT_EQ(reader.text.Read(raw, 10), 2);
    EXPECT_EQ(texttest::Text(raw), "ab");
}

TEST(TextReaderTest, WordsSkipAllWhiteSpace)
{
    Reader reader("  alpha\tbeta\r\n", nullptr);
    GString word;
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "alpha");
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "beta");
    EXPECT_FALSE(reader.text.ReadWord(word));
}

TEST(TextReaderTest, LineFeedThenCarriageReturnIsTwoLineEnds)
{
    // Unlike \r\n, a line feed then a carriage return ends two lines, hence the empty middle one.
    Reader reader("a\n\rb", nullptr);
    EXPECT_EQ(ReadLines(reader.text), (std::vector<std::string>{"a", "", "b"}));
}

TEST(TextReaderTest, SkippingBlanksStopsAtLineEnds)
{
    Reader reader(" \t \r\n x", nullptr);
    // The return is the count of characters passed: false stops at the carriage return after three
    // blanks, true passes \r, \n and the space, three again.
    EXPECT_EQ(reader.text.SkipWhiteSpace(false), 3);
    EXPECT_EQ(reader.text.SkipWhiteSpace(true), 3);
    GString word;
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "x");
}

TEST(TextReaderTest, QuotedStringEscapes)
{
    // With this line-end setting, made before any reader is built, the \n escape reads as a
    // carriage return.
    GSetLineEnd(true, false);
    const struct {
        std::string bytes;
        bool result;
        std::string text;
    } cases[] = {
        {"\"say\\\"\\t\\\\\"", true, "say\"\t\\"},
        {"\"a\\'b\"", true, "a'b"},
        {"\"a\\qb\"", true, "a\\qb"},
        {"\"a\\n\"", true, "a\r"},
        {"\"line\r\nbreak\"", true, "line\r\nbreak"},
        {"\"\"", true, ""},
        {"\"abc", false, "abc"},
        {"\"abc\\", false, "abc\\"},
    };
    // Known escapes are translated, an unknown one such as \q keeps its backslash, and a raw line
    // end inside quotes stays. Without a closing quote the result is false, yet text holds what
    // was read, replacing the junk.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.bytes);
        Reader reader(entry.bytes, nullptr);
        GString text("junk");
        EXPECT_EQ(reader.text.ReadQuotedString(text), entry.result);
        EXPECT_EQ(UTF8(text), entry.text);
    }
}

TEST(TextReaderTest, QuotedStringNeedsAQuoteFirst)
{
    Reader reader("x\"y\"", nullptr);
    GString text;
    // Nothing is consumed on failure, so ReadUntilChars still sees the x and stops before the
    // quote.
    EXPECT_FALSE(reader.text.ReadQuotedString(text));
    EXPECT_TRUE(text.IsEmpty());
    ASSERT_TRUE(reader.text.ReadUntilChars(GString("\""), text));
    EXPECT_EQ(UTF8(text), "x");
}

TEST(TextReaderTest, TextAfterTheClosingQuoteStaysUnread)
{
    Reader reader("\"a\" rest", nullptr);
    GString text;
    ASSERT_TRUE(reader.text.ReadQuotedString(text));
    ASSERT_TRUE(reader.text.ReadWord(text));
    EXPECT_EQ(UTF8(text), "rest");
}

TEST(TextReaderTest, LongTokensAndEscapesAcrossChunks)
{
    const std::string longWord(1000, 'w');
    Reader words(longWord + " tail", nullptr, 512);
    GString text;
    ASSERT_TRUE(words.text.ReadWord(text));
    EXPECT_EQ(UTF8(text), longWord);
    ASSERT_TRUE(words.text.ReadWord(text));
    EXPECT_EQ(UTF8(text), "tail");

    // The backslash is the last byte of the first 256-byte chunk after the quote.
    const std::string body = std::string(255, 'q') + "\\\"" + std::string(300, 'r');
    // With 512-byte blocks the escaped quote begins the next chunk, so the escape must carry
    // across the boundary rather than close the string.
    Reader quoted("\"" + body + "\" after", nullptr, 512);
    ASSERT_TRUE(quoted.text.ReadQuotedString(text));
    EXPECT_EQ(UTF8(text), std::string(255, 'q') + "\"" + std::string(300, 'r'));
    ASSERT_TRUE(quoted.text.ReadWord(text));
    EXPECT_EQ(UTF8(text), "after");
}

TEST(TextReaderTest, WideQuoteIsMatchedOnlyAsAWholeUnit)
{
    // U+2200 has the quote's byte 0x22 as its high byte.
    const std::string bytes = UTF16(u"\"a\u2200b\"", false, true);
    Reader reader(bytes, nullptr);
    GString text;
    ASSERT_TRUE(reader.text.ReadQuotedString(text));
    EXPECT_EQ(UTF8(text), u8"a\u2200b");
}

TEST(TextReaderTest, OddTrailingByteOfWideTextIsDropped)
{
    std::string bytes = UTF16(u"ab", false, true);
    bytes += 'x';
    Reader reader(bytes, nullptr);
    GString text;
    // The lone x after the mark and two units is not a whole unit, so it never appears and the
    // next read finds nothing.
    ASSERT_TRUE(reader.text.ReadWord(text));
    EXPECT_EQ(UTF8(text), "ab");
    EXPECT_FALSE(reader.text.ReadWord(text));
}

TEST(TextReaderTest, TextTheEncodingRefusesGivesAnEmptyToken)
{
    Reader reader("ok \xC3( next", GUTF8Encoding::GetDefault());
    GString word;
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "ok");
    // 0xC3 needs a continuation byte and '(' is not one, so the encoding refuses the token;
    // ReadWord still succeeds with an empty word and reading goes on.
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_TRUE(word.IsEmpty());
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "next");
}

TEST(TextReaderTest, EncodingChangesInTheMiddle)
{
    const std::string bytes = std::string("head\n") + UTF16(u"wide", false, true);
    Reader reader(bytes, nullptr);
    GString word;
    ASSERT_TRUE(reader.text.ReadLine(word));
    EXPECT_EQ(UTF8(word), "head");
    // The head is read in the system encoding; the switch governs the bytes after the line, which
    // start with a little-endian mark that does not show in the word.
    reader.text.SetEncoding(GUnicodeEncoding::GetDefault());
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "wide");
}

TEST(TextReaderTest, SingleByteEncodingGiven)
{
    Reader reader("caf\xE9 \xE9t\xE9", GWinAnsiEncoding::GetDefault());
    GString word;
    ASSERT_TRUE(reader.text.ReadWord(word));
    EXPECT_EQ(UTF8(word), u8"caf\u00E9");
    // ReadChars returns the count read: 2 of 2, then the remaining 2 of 10, then -1 at the end.
    EXPECT_EQ(reader.text.ReadChars(2, word), 2);
    EXPECT_EQ(UTF8(word), u8" \u00E9");
    EXPECT_EQ(reader.text.ReadChars(10, word), 2);
    EXPECT_EQ(reader.text.ReadChars(10, word), -1);
}

TEST(TextReaderTest, ReaderCannotBeClonedNorRewound)
{
    Reader reader("abc", nullptr);
    EXPECT_EQ(reader.text.Clone(), nullptr);
    GString word;
    reader.text.ReadWord(word);
    // Rewind has no effect, so after the only word the next read still fails.
    reader.text.Rewind();
    EXPECT_FALSE(reader.text.ReadWord(word));
}

TEST(TextReaderTest, OwnedSourceIsDeleted)
{
    // The pointer forms get heap objects the test never deletes, so each stream is expected to
    // delete what it was handed.
    auto* memory = new GMemoryInStream(new GBuffer(Bytes("owned words")));
    GBin2TextStream text(new GBufferedInStreamDecorator(memory, 1024), nullptr);
    GString word;
    ASSERT_TRUE(text.ReadWord(word));
    EXPECT_EQ(UTF8(word), "owned");
}

}  // namespace

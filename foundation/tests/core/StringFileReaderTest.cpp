/*
 * Tests the string file parser on files it writes to the fixture folder. Parsing reads StringTable
 * headers giving a language and an encoding word, then String entries made of a number or Next and
 * one or more quoted pieces. It skips comments and #ifdef sections not meant for this platform,
 * and any word it doesn't expect ends the current table. The language word becomes a code such as
 * enUS, and entries land in the shared tables read back through TextIn.
 */
#include "foundation/core/GStringFileReader.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"
#include "foundation/core/PUNIXSystemException.h"

#include "foundation/tests/core/StringFileTestSupport.h"

using texttest::UTF16;

namespace {

class StringFileReaderTest : public StringFileFixture {
protected:
    // Parses the text as a WinAnsi string file and gives the reader's language.
    std::string Parse(const std::string& inBytes)
    {
        // Each call writes the same file name again, so one test can parse several texts in turn.
        GStringFileReader reader(PathOf(Write("strings.lng", inBytes)));
        reader.Parse();
        return texttest::UTF8(reader.GetLanguage());
    }
};

TEST_F(StringFileReaderTest, EntriesWithNumbersAndNext)
{
    // Words before the header are skipped, and CRLF and tabs count as whitespace. 'Next' after
    // 40000 gives 40001, and an entry without a number gets 0. A WinAnsi byte becomes its Unicode
    // character.
    EXPECT_EQ(Parse("leading words StringTable English WinAnsiEncoding ignored\r\n"
                    "\tString\t40000,\t\"caf\xE9\"\r\n"
                    "\tString Next, \"after\"\r\n"
                    "\tString -12, \"negative\"\n"
                    "\tString x, \"no number\"\n"
                    "EndStringTable\n"),
              "enUS");
    EXPECT_EQ(TextIn("enUS", 40000), u8"caf\u00E9");
    EXPECT_EQ(TextIn("enUS", 40001), "after");
    EXPECT_EQ(TextIn("enUS", -12), "negative");
    EXPECT_EQ(TextIn("enUS", 0), "no number");
    const GStringTableEntry* entry = FindOrCreateLanguageTable(GString("enUS"))->Find(40000);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->encoding, GWinAnsiEncoding::GetDefault());
}

TEST_F(StringFileReaderTest, FirstNextIsOne)
{
    // With no numbered entry before it, the first Next gives 1.
    Parse("StringTable frFR WinAnsiEncoding\nString Next, \"un\"\nString Next, \"deux\"\nEndStringTable");
    EXPECT_EQ(TextIn("frFR", 1), "un");
    EXPECT_EQ(TextIn("frFR", 2), "deux");
}

TEST_F(StringFileReaderTest, TablesEndWithAnUnknownWord)
{
    // The second header arrives before any EndStringTable and ends the first table as an unknown
    // word, so entry 2 is lost. The German table after it is read as deDE.
    Parse(
        "StringTable frFR WinAnsiEncoding\nString 1, \"one\"\n"
        "StringTable deDE WinAnsiEncoding\nString 2, \"two\"\nEndStringTable\n"
        "StringTable German WinAnsiEncoding\nString 3, \"drei\"\nEndStringTable\n");
    EXPECT_EQ(TextIn("frFR", 1), "one");
    EXPECT_EQ(TextIn("deDE", 2), "");  // its header was the word that ended the first table
    EXPECT_EQ(TextIn("deDE", 3), "drei");
}

TEST_F(StringFileReaderTest, PiecesOnFollowingLinesAreJoined)
{
    // Further pieces on the entry's own line are dropped, while pieces on following lines are
    // appended even after stray words. Among escapes, \n becomes a carriage return and unknown
    // escapes stay as written. When an entry's first piece sits on the next line, the entry gets
    // nothing and that piece ends the table.
    Parse(
        "StringTable esES WinAnsiEncoding\n"
        "String 1, \"first\" \"same line\"\n"
        "String 2, \"one\" trailing words\n  \"two\"\n\t\"three\"\n\n"
        "String 3, \"escapes \\\"q\\\" \\t \\\\ \\n \\x\"\n"
        "String 4, \"spans\nlines\"\n"
        "String 5,\n\"next line\"\n"
        "String 6, \"never read\"\n");
    EXPECT_EQ(TextIn("esES", 1), "first");
    EXPECT_EQ(TextIn("esES", 2), "onetwothree");
    EXPECT_EQ(TextIn("esES", 3), "escapes \"q\" \t \\ \r \\x");
    EXPECT_EQ(TextIn("esES", 4), "spans\nlines");
    EXPECT_EQ(TextIn("esES", 5), "");
    EXPECT_EQ(TextIn("esES", 6), "");  // the quoted word after entry 5 ended the table
}

TEST_F(StringFileReaderTest, Comments)
{
    Parse(
        "StringTable enUS WinAnsiEncoding\n"
        "// a line comment String 90, \"hidden\"\n"
        "String 1, \"one\"\n"
        "/* String 91, \"hidden\" */\n"
        "String 2, \"two\"\n"
        "/*single*/ String 92, \"hidden\" */ String 3, \"three\"\n"
        "/* closing word runs on */String 4, \"four\"\n"
        "EndStringTable\n");
    EXPECT_EQ(TextIn("enUS", 1), "one");
    EXPECT_EQ(TextIn("enUS", 2), "two");
    EXPECT_EQ(TextIn("enUS", 3), "three");
    EXPECT_EQ(TextIn("enUS", 4), "four");
    for (int32 hidden : {90, 91, 92})
        EXPECT_EQ(TextIn("enUS", hidden), "");
}

TEST_F(StringFileReaderTest, ConditionalSectionsForThisPlatform)
{
    // Only QX_OS_LINUX counts as defined. Sections nest, so everything inside a skipped section
    // stays skipped, and an unmatched #endif is passed over. An #ifdef left open skips to the end
    // of the file.
    Parse(
        "StringTable enUS WinAnsiEncoding\n"
        "#ifdef QX_OS_LINUX\nString 1, \"linux\"\n#endif\n"
        "#ifdef QX_OS_MACOSX\nString 2, \"mac\"\n#ifdef QX_OS_LINUX\nString 3, \"nested\"\n#endif\n"
        "String 4, \"still mac\"\n#endif\n"
        "#ifndef QX_OS_LINUX\nString 5, \"not linux\"\n#endif\n"
        "#ifndef WIN\nString 6, \"not windows\"\n#endif\n"
        "#endif\n"
        "String 7, \"after\"\n"
        "#ifdef WIN\nString 8, \"never closed\"\n");
    EXPECT_EQ(TextIn("enUS", 1), "linux");
    for (int32 skipped : {2, 3, 4, 5, 8})
        EXPECT_EQ(TextIn("enUS", skipped), "") << skipped;
    EXPECT_EQ(TextIn("enUS", 6), "not windows");
    EXPECT_EQ(TextIn("enUS", 7), "after");
}

TEST_F(StringFileReaderTest, OtherDirectivesEndTheTable)
{
    // Directives other than #ifdef, #ifndef and #endif end the table like any unknown word.
    for (const char* directive : {"#else", "#", "#define"}) {
        Parse(std::string("StringTable jaJA WinAnsiEncoding\nString 1, \"before\"\n") + directive
              + "\nString 2, \"after\"\n");
        EXPECT_EQ(TextIn("jaJA", 1), "before");
        EXPECT_EQ(TextIn("jaJA", 2), "") << directive;
    }
}

TEST_F(StringFileReaderTest, NeutralTableWinsAndFileEntriesReplaceBuiltIns)
{
    // Entries from the table named "Neutral" answer the current language's lookups ahead of
    // built-in text, while the enUS table keeps its built-in text for 2402.
    Parse(
        "StringTable English WinAnsiEncoding\nString 2401, \"Janvier\"\nEndStringTable\n"
        "StringTable \"Neutral\" WinAnsiEncoding\nString 2402, \"Neutral February\"\nEndStringTable\n");
    EXPECT_EQ(Text(2401), "Janvier");
    EXPECT_EQ(Text(2402), "Neutral February");
    EXPECT_EQ(TextIn("enUS", 2402), "February");
}

TEST_F(StringFileReaderTest, UnknownEncodingWordGivesNoEncoding)
{
    // An encoding word the reader doesn't know leaves the encoding null, yet the UTF-8 bytes still
    // come out as the right character.
    GStringFileReader reader(PathOf(
        Write("utf8.lng", "StringTable zhCN UTF-8Encoding\nString 1, \"\xE4\xB8\xAD\"\nEndStringTable\n")));
    reader.Parse();
    EXPECT_EQ(reader.GetEncoding(), nullptr);
    EXPECT_EQ(TextIn("zhCN", 1), u8"\u4E2D");
}

TEST_F(StringFileReaderTest, UTF16FileWithItsMark)
{
    const std::u16string text =
        u"StringTable zhTW UnicodeEncoding\r\nString 1, \"\u4E2D\u6587\"\r\nEndStringTable\r\n";
    for (bool highByteFirst : {false, true}) {
        // The text is written as UTF-16 with a byte-order mark, in both byte orders, and either
        // way the reader picks the Unicode encoding.
        GStringFileReader reader(PathOf(Write("wide.lng", UTF16(text, highByteFirst, true))));
        reader.Parse();
        EXPECT_EQ(reader.GetEncoding(), GUnicodeEncoding::GetDefault());
        EXPECT_EQ(TextIn("zhTW", 1), u8"\u4E2D\u6587");
    }
}

TEST_F(StringFileReaderTest, MissingFileThrows)
{
    // Parsing a missing file throws the system exception rather than returning quietly.
    GStringFileReader reader(PathOf(mFolder.File("missing.lng")));
    EXPECT_THROW(reader.Parse(), PUNIXSystemException);
}

}  // namespace

/*
 * Tests the text form that preference stores are saved in and read from: the exact bytes written,
 * how damaged or partial files are read, and how escapes round-trip. PrefTextFormat writes given
 * contents to a temporary file, opens a GPrefFileModule on it and turns what loaded into
 * "section.key=value;" text, so each case compares a single string. The last test round-trips the
 * same form through GPrefMemoryModule's GetText and its text constructor.
 */
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GPrefFileModule.h"
#include "foundation/services/GPrefMemoryModule.h"
#include "foundation/tests/TestFiles.h"
#include "foundation/tests/services/PrefFileSupport.h"
#include "foundation/tests/services/PrefTestSupport.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

using foundationtest::ReadFile;
using foundationtest::WriteFile;

namespace {

using travok::testing::TemporaryFolder;

// A store read from the given file contents, described as "section.key=value;" in
// slot order, so tests see exactly what survived.
std::string DescribeStore(GPrefModule& inModule)
{
    std::string text;
    GTable<GBuffer> sections;
    inModule.GetSectionNames(sections);
    // Sections and keys are taken in the order the module lists them, so the expected strings also
    // test that order.
    for (const GBuffer& section : sections) {
        GTable<GBuffer> keys;
        inModule.GetKeys(section, keys);
        for (const GBuffer& key : keys) {
            text += std::string(section.GetCString()) + "." + key.GetCString() + "="
                    + PrefText(inModule.GetValue(section, key)) + ";";
        }
    }
    return text;
}

class PrefTextFormat : public testing::Test {
protected:
    // Each call writes the contents and then reads them through a new local module; UTF-8 is the
    // default encoding.
    std::string Load(const std::string& inContents, GEncoding* inEncoding = GUTF8Encoding::GetDefault())
    {
        WriteFile(mFile, inContents);
        GPrefFileModule module(GPathName(mFile.c_str()), inEncoding);
        return DescribeStore(module);
    }

    TemporaryFolder mFolder;
    std::string mFile = mFolder.File("store.prefs");
};

TEST_F(PrefTextFormat, WrittenByteForByteInUTF16WithCRLineEnds)
{
    GPrefFileModule module(GPathName(mFile.c_str()), GUnicodeEncoding::GetDefault());
    // Marking a new, empty store dirty forces Flush to write just the begin and end markers.
    module.SetDirty(true);
    module.Flush();
    EXPECT_EQ(ReadFile(mFile), UTF16Lines("#BEGINPREFS\n\n#ENDPREFS\n"));

    module.SetValue(GBuffer("Defaults"), GBuffer("Log"), GString("1"));
    module.SetValue(GBuffer("Empty"), GBuffer("Gone"), GString("x"));
    // The section whose only key was removed stays in the store but is left out of the file, as
    // the second expected text shows.
    module.RemoveKey(GBuffer("Empty"), GBuffer("Gone"));
    module.Flush();
    EXPECT_EQ(ReadFile(mFile),
              UTF16Lines("#BEGINPREFS\n\n\"Defaults\"\n#BEGINDICT\n\"Log\" \"1\"\n#ENDDICT\n\n#ENDPREFS\n"));
}

TEST_F(PrefTextFormat, PartialReads)
{
    struct Case {
        const char* name;
        const char* contents;
        const char* survived;
    };
    // Each case pairs file contents with exactly what the reader keeps; in the fourth, the blank
    // line inside S drops all of S and nothing after it, including T, is read, so only A.a=1
    // survives.
    const Case cases[] = {
        {"begin marker only", "#BEGINPREFS", ""},
        {"no end marker", "#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"v\"\n#ENDDICT\n", "S.k=v;"},
        {"no begin marker", "#BEGINDICT\n\"S\"\n#BEGINDICT\n\"k\" \"v\"\n#ENDDICT\n", ""},
        {"empty line then entry drops the section and stops",
         "#BEGINPREFS\n\"A\"\n#BEGINDICT\n\"a\" \"1\"\n#ENDDICT\n\"S\"\n#BEGINDICT\n\"k\" \"v\"\n\n\"k2\" "
         "\"w\"\n"
         "#ENDDICT\n\"T\"\n#BEGINDICT\n\"t\" \"1\"\n#ENDDICT\n#ENDPREFS\n",
         "A.a=1;"},
        {"empty line then end", "#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"v\"\n\n#ENDDICT\n#ENDPREFS\n",
         "S.k=v;"},
        {"comment closes the dictionary",
         "#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"a\" \"1\"\n# note\n\"b\" \"2\"\n#ENDDICT\n#ENDPREFS\n", "S.a=1;"},
        {"key without value", "#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\"\n\"v\"\n#ENDDICT\n#ENDPREFS\n", ""},
        {"one line", "#BEGINPREFS \"S\" #BEGINDICT \"k\" \"v\"\n#ENDDICT\n#ENDPREFS", "S.k=v;"},
        {"trailing text ignored",
         "#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"v\" more\n#ENDDICT and more\n#ENDPREFS\n\"T\"\n", "S.k=v;"},
        {"repeats keep the last",
         "#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"1\"\n#ENDDICT\n\"S\"\n#BEGINDICT\n\"k\" \"2\"\n\"k\" "
         "\"3\"\n"
         "#ENDDICT\n",
         "S.k=3;"},
        {"CR LF line ends", "#BEGINPREFS\r\n\"S\"\r\n#BEGINDICT\r\n\"k\" \"v\"\r\n#ENDDICT\r\n#ENDPREFS\r\n",
         "S.k=v;"},
        {"UTF-8 mark", "\xEF\xBB\xBF#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"v\"\n#ENDDICT\n", "S.k=v;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.contents), c.survived);
    }
}

TEST_F(PrefTextFormat, UTF16WithoutMarkIsReadInPlatformOrder)
{
    // Passing false leaves out the leading mark, so the reader must choose the unit order without
    // it.
    std::string text = UTF16Lines("#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"v\"\n#ENDDICT\n", false);
    EXPECT_EQ(Load(text, GUnicodeEncoding::GetDefault()), "S.k=v;");
}

TEST_F(PrefTextFormat, EscapesRoundTrip)
{
    // The CR expected after each written line and the CR in the read-back values rely on this
    // line-end setting.
    GSetLineEnd(true, false);
    struct Case {
        const char* value;
        const char* written;
        const char* readBack;
    };
    // Each line break form, CR LF, LF CR or a lone LF, is written as the two characters \n and
    // read back as one CR; quotes, tabs and backslashes are escaped and come back unchanged.
    const Case cases[] = {
        {"a\r\nb", "a\\nb", "a\rb"},
        {"a\n\rb", "a\\nb", "a\rb"},
        {"a\nb", "a\\nb", "a\rb"},
        {"say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
        {"tab\there", "tab\\there", "tab\there"},
        {"ends\\", "ends\\\\", "ends\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        GPrefFileModule module(GPathName(mFile.c_str()), GUTF8Encoding::GetDefault());
        module.SetValue(GBuffer("S"), GBuffer("k"), GString(c.value));
        module.Flush();
        // The search is for the whole entry line, including the CR that ends each written line.
        std::string line = std::string("\"k\" \"") + c.written + "\"\r";
        EXPECT_NE(ReadFile(mFile).find(line), std::string::npos);
        module.Reload();
        // For the line-break cases readBack differs from the value set, so this checks what Reload
        // brings back, not the value passed in.
        EXPECT_EQ(PrefText(module.GetValue(GBuffer("S"), GBuffer("k"))), c.readBack);
    }
}

TEST_F(PrefTextFormat, HandWrittenEscapes)
{
    // An escape the reader does not know, such as \r, is kept as its two characters, while \'
    // becomes a plain quote.
    EXPECT_EQ(Load("#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"a\\rb\"\n#ENDDICT\n"), "S.k=a\\rb;");
    EXPECT_EQ(Load("#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"a\\'b\"\n#ENDDICT\n"), "S.k=a'b;");
    // A backslash before the closing quote escapes it: the string runs on to the next quote.
    std::string survived = Load("#BEGINPREFS\n\"S\"\n#BEGINDICT\n\"k\" \"ab\\\"\n\"k2\" \"x\"\n#ENDDICT\n");
    // Checking that rfind finds the text at position 0 means the description starts with it: the
    // value runs past the line end to the next quote, so k2 is never read as a key.
    EXPECT_EQ(survived.rfind("S.k=ab\"\n", 0), 0u) << survived;
    EXPECT_EQ(survived.find("k2="), std::string::npos);
}

TEST(PrefMemoryText, TextFormRoundTrips)
{
    GSetLineEnd(true, false);
    GPrefMemoryModule original;
    original.SetValue(GBuffer("S"), GBuffer("k"), GString("line\rtwo"));
    GString text;
    // GetText gives the whole store as text, and its UTF-16 form starts with the same two mark
    // bytes UTF16Lines writes.
    original.GetText(text);
    GBuffer units = text.ToBuffer(GUnicodeEncoding::GetDefault());
    ASSERT_GE(units.GetLength(), 2);
    EXPECT_EQ(units.GetData()[0], 0xFF);
    EXPECT_EQ(units.GetData()[1], 0xFE);
    // A module built from that text holds the value with its CR intact and starts clean.
    GPrefMemoryModule copy(text);
    EXPECT_EQ(PrefText(copy.GetValue(GBuffer("S"), GBuffer("k"))), "line\rtwo");
    EXPECT_FALSE(copy.IsDirty());
}

}  // namespace

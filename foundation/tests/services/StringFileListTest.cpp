/*
 * Tests GStringFileList, which reads a catalogue of dictionary entries from a file and keeps only
 * entries that have every key. A list that has loaded a file writes the catalogue back, as UTF-16
 * with a byte-order mark, when it is destroyed. The fixture sets up a string table with English
 * names for enUS, so name lookups have something to fall back on. Each test writes its catalogue
 * into a temporary folder, loads it, and checks the entries by index, language ID, language name
 * and path.
 */
#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GStringTables.h"
#include "foundation/services/GStringFileList.h"
#include "foundation/tests/TestFiles.h"
#include "foundation/tests/services/PrefFileSupport.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

using foundationtest::ReadFile;
using foundationtest::WriteFile;

namespace {

using travok::testing::TemporaryFolder;

// Encodes the text as ASCII and cuts it at the first NUL of the buffer's C string, so expectations
// compare plain std::string values.
std::string AsciiText(const GString& inText)
{
    GBuffer bytes = inText.ToBuffer(GASCIIEncoding::GetDefault());
    return std::string(bytes.GetCString());
}

// Builds one catalogue entry in the file's dictionary syntax. With inWithJapanese false, the
// LanguageNameJapaneseScript key is left out, which gives an entry that the loader drops as
// incomplete.
std::string Entry(const char* inPath, const char* inLanguage, bool inWithJapanese = true)
{
    std::string text = std::string("#BEGINDICT\n\"PathName\" \"") + inPath + "\"\n\"LanguageID\" \""
                       + inLanguage + "\"\n\"LanguageNameRomanScript\" \"Name " + inLanguage + "\"\n";
    if (inWithJapanese)
        text += std::string("\"LanguageNameJapaneseScript\" \"J ") + inLanguage + "\"\n";
    return text + "#ENDDICT\n";
}

class StringFileList : public testing::Test {
protected:
    void SetUp() override
    {
        // Initialised for each test and freed in TearDown, so the enUS table added below never
        // outlives one test.
        InitStringTables();
        // Both name IDs map to "English"; NamesFallBackToTheStringTables finds it through the
        // Roman one.
        const GStringTableRow names[] = {{GStringFileList::kRomanNameID, "English"},
                                         {GStringFileList::kJapaneseNameID, "English"}};
        AddStringTable(GBuffer("enUS"), "WinAnsiEncoding", names, 2, false);
    }
    void TearDown() override { FreeStringTables(); }

    TemporaryFolder mFolder;
    // Built after mFolder because it is declared after it, so the folder already exists.
    std::string mFile = mFolder.File("Catalogue.list");
};

TEST_F(StringFileList, WithoutAFileNothingIsSaved)
{
    // Installing and then clearing the shared instance without a Load must leave no catalogue file
    // behind.
    GStringFileList::SetInstance(new GStringFileList);
    GStringFileList::SetInstance(nullptr);
    EXPECT_EQ(GStringFileList::GetInstance(), nullptr);
    EXPECT_FALSE(FileExists(mFile));
}

TEST_F(StringFileList, LoadSkipsIncompleteEntriesAndStopsAtDamage)
{
    // The deDE entry lacks its Japanese name and is skipped. The bare PathName with no value is
    // damage, so the itIT entry after it is never read. That leaves enUS at index 0 and frFR at
    // index 1.
    WriteFile(mFile, Entry("Disk:a:en.strings", "enUS") + Entry("Disk:a:de.strings", "deDE", false)
                         + Entry("Disk:a:fr.strings", "frFR") + "#BEGINDICT\n\"PathName\"\n"
                         + Entry("Disk:a:it.strings", "itIT"));
    GStringFileList list;
    // Roman mode makes FindEntryByLanguageName match "Name frFR" rather than the Japanese-script
    // name.
    list.SetScriptMode(GStringFileList::kRomanScript);
    list.Load(GPathName(mFile.c_str()));
    ASSERT_EQ(list.GetEntryCount(), 2);
    EXPECT_EQ(AsciiText(list.GetEntry(1).GetLanguageID()), "frFR");
    EXPECT_EQ(AsciiText(list.GetEntry(1).GetLanguageNameJapaneseScript()), "J frFR");
    EXPECT_EQ(list.FindEntryByLanguageName(GString("Name frFR")), &list.GetEntry(1));
    EXPECT_EQ(list.FindEntryByLanguageID(GString("deDE")), nullptr);
}

TEST_F(StringFileList, SavedCatalogueReadsBackAndLoadingTwiceListsTwice)
{
    WriteFile(mFile, Entry("Disk:a:en.strings", "enUS") + Entry("Disk:a:fr.strings", "frFR"));
    {
        GStringFileList list;
        list.Load(GPathName(mFile.c_str()));
    }
    std::string saved = ReadFile(mFile);
    // FF FE is the UTF-16 little-endian byte-order mark.
    EXPECT_EQ(saved.substr(0, 2), std::string("\xFF\xFE", 2));
    EXPECT_NE(saved.find(UTF16Lines("#BEGINDICT\n", false)), std::string::npos);
    GStringFileList list;
    list.Load(GPathName(mFile.c_str()));
    // A second Load appends rather than replaces: two entries each time make four, and entry 2
    // repeats entry 0.
    list.Load(GPathName(mFile.c_str()));
    ASSERT_EQ(list.GetEntryCount(), 4);
    EXPECT_EQ(list.GetEntry(0).GetPathName(), list.GetEntry(2).GetPathName());
    EXPECT_EQ(AsciiText(list.GetEntry(3).GetLanguageNameRomanScript()), "Name frFR");
}

TEST_F(StringFileList, SavedAbsolutePathFindsTheSameFileOnce)
{
    const std::string stringFile = mFolder.File("APP1enUS.lng");
    WriteFile(stringFile, "StringTable enUS WinAnsiEncoding\nString 1, \"One\"\nEndStringTable\n");
    const GPathName file(stringFile.c_str());
    {
        GStringFileList list;
        list.Load(GPathName(mFile.c_str()));
        // mFile was never written in this test, so the catalogue starts empty and gains this one
        // path, which is saved when the block ends.
        list.FindOrAddEntry(file);
    }
    GStringFileList list;
    list.Load(GPathName(mFile.c_str()));
    ASSERT_EQ(list.GetEntryCount(), 1);
    // The absolute path given is what comes back after the round trip.
    EXPECT_EQ(AsciiText(list.GetEntry(0).GetPathName().GetText()), stringFile);
    // After the reload the same path matches the stored entry, so the count stays at one.
    list.FindOrAddEntry(file);
    EXPECT_EQ(list.GetEntryCount(), 1);
}

TEST_F(StringFileList, NamesFallBackToTheStringTables)
{
    GStringFileList list;
    list.SetScriptMode(GStringFileList::kRomanScript);
    // Starts out non-empty, so the next check shows that an unknown ID clears the name.
    GString name("stale");
    list.GetLanguageName(GString("enUS"), name);
    EXPECT_EQ(AsciiText(name), "English");
    list.GetLanguageName(GString("xxXX"), name);
    EXPECT_EQ(AsciiText(name), "");
    GString id;
    list.GetLanguageIDByName(GString("English"), id);
    EXPECT_EQ(AsciiText(id), "enUS");
    // With script mode 5, even enUS gets an empty name, though Roman mode found "English" above.
    list.SetScriptMode(5);
    list.GetLanguageName(GString("enUS"), name);
    EXPECT_EQ(AsciiText(name), "");
}

// Each entry is one dictionary whose keys stand in the slot order of a seven-slot table.
TEST_F(StringFileList, SavedEntryIsWrittenByteForByte)
{
    const std::string path = AsciiText(GPathName("/a/en.strings").GetHFSPath());
    WriteFile(mFile, Entry(path.c_str(), "enUS"));
    {
        GStringFileList list;
        list.Load(GPathName(mFile.c_str()));
    }
    // The keys come out as PathName, Japanese, Roman, LanguageID, which is not the order Entry
    // wrote them in.
    EXPECT_EQ(ReadFile(mFile), UTF16Lines("#BEGINDICT\n\"PathName\" \"" + path
                                          + "\"\n\"LanguageNameJapaneseScript\" \"J enUS\"\n"
                                            "\"LanguageNameRomanScript\" \"Name enUS\"\n"
                                            "\"LanguageID\" \"enUS\"\n#ENDDICT\n"));
}

}  // namespace

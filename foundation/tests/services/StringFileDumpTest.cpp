/*
 * Checks the writing of every loaded language's string table to text files and the reading of them
 * back. FilesIn lists what a run wrote, Lines splits a file on its line ends and AllTexts takes a
 * snapshot of all tables, so a test can compare the texts before a dump with the texts after
 * reloading it. StringTableDumpTest adds the dump driven by preferences: a preferences file beside
 * the program names an output folder, and each run writes into its own timestamped folder below
 * StringFiles there. Dump prefixes set during a test are cleared in TearDown.
 */
#include "foundation/core/GStringFileReader.h"
#include "foundation/core/GStringTable.h"
#include "foundation/core/GStringTableState.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GPrefFileModule.h"
#include "foundation/services/GStringFileDump.h"

#include "foundation/tests/core/FileTestSupport.h"
#include "foundation/tests/core/StringFileTestSupport.h"

#include <dirent.h>
#include <unistd.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

using texttest::UTF16;
using texttest::UTF8;

namespace {

std::set<std::string> FilesIn(const std::string& inFolder)
{
    std::set<std::string> names;
    if (DIR* listing = opendir(inFolder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            // Skips every dot name, which includes . and ..; a folder that cannot be opened gives
            // an empty set.
            if (entry->d_name[0] != '.')
                names.insert(entry->d_name);
        }
        closedir(listing);
    }
    return names;
}

std::vector<std::string> Lines(const std::string& inText)
{
    std::vector<std::string> lines;
    std::istringstream in(inText);
    // The dump ends lines with a lone carriage return; with a carriage return and line feed, every
    // later line would start with a newline and the checks on lines[1] and the last line would
    // fail.
    for (std::string line; std::getline(in, line, '\r');)
        lines.push_back(line);
    return lines;
}

// Every language's texts by id, as UTF-8.
std::map<std::string, std::map<int32, std::string>> AllTexts()
{
    std::map<std::string, std::map<int32, std::string>> all;
    const auto& languages = GStringTableState::Get().languages;
    // The language and entry tables are walked by slot, skipping empty slots; texts are keyed by
    // language name, then by id.
    for (int32 slot = 0; slot < languages.GetCapacity(); ++slot) {
        if (!languages.IsOccupied(slot))
            continue;
        auto& texts = all[UTF8(languages.GetKey(slot))];
        const GStringTable::Entries& entries = languages.GetValue(slot)->GetEntries();
        for (int32 entry = 0; entry < entries.GetCapacity(); ++entry) {
            if (entries.IsOccupied(entry))
                texts[entries.GetKey(entry)] = UTF8(entries.GetValue(entry).text);
        }
    }
    return all;
}

class StringFileDumpTest : public StringFileFixture {
protected:
    void TearDown() override
    {
        SetStringFileDumpPrefix(GString());
        StringFileFixture::TearDown();
    }

    travok::testing::TemporaryFolder mOutput{"string-dump"};
};

// The dump of the tables into the folder that the preferences beside the program name.
class StringTableDumpTest : public StringFileDumpTest {
protected:
    void SetUp() override
    {
        StringFileDumpTest::SetUp();
        // Points kind -5 at a file named program in mProgram, so the preferences file is looked
        // for in that folder.
        GFileSystem::SetSpecialFolder(-5, PathOf(mProgram.File("program")));
    }

    void TearDown() override
    {
        GFileSystem::ForgetSpecialFolder(-5);
        StringFileDumpTest::TearDown();
    }

    std::string PrefsFile() const { return mProgram.File("VelmoraStringFiles.prefs"); }

    void WritePrefs(const char* inOutputFolder)
    {
        GPrefFileModule prefs(PathOf(PrefsFile()), GUnicodeEncoding::GetDefault());
        prefs.SetValue(GBuffer("General"), GBuffer("OutputFolder"), GString(inOutputFolder));
        prefs.Flush();
    }

    std::string StoredOutputFolder() const
    {
        GPrefFileModule prefs(PathOf(PrefsFile()), GUnicodeEncoding::GetDefault());
        return UTF8(prefs.GetValue(GBuffer("General"), GBuffer("OutputFolder")));
    }

    // The run folders below the output folder's "StringFiles".
    static std::set<std::string> Runs(const std::string& inOutputFolder)
    {
        return FilesIn(inOutputFolder + "/StringFiles");
    }

    travok::testing::TemporaryFolder mProgram{"string-dump-program"};
};

TEST_F(StringFileDumpTest, BuiltInTablesGiveOneEnglishFile)
{
    WriteStringFiles(PathOf(mOutput.Path()));
    EXPECT_EQ(FilesIn(mOutput.Path()), std::set<std::string>{"__StringFile_enUS_0.lng"});
    const std::vector<std::string> lines = Lines(filetest::ReadFile(mOutput.File("__StringFile_enUS_0.lng")));
    // A header, fourteen strings numbered 2401 to 2414 and the end line: 1 + 14 + 1 = 16 lines.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.front(), "StringTable enUS WinAnsiEncoding");
    EXPECT_EQ(lines[1], "\tString\t2401,\t\"January\"");
    EXPECT_EQ(lines[14], "\tString\t2414,\t\"%3:%2:%1\"");
    EXPECT_EQ(lines.back(), "EndStringTable");
}

TEST_F(StringFileDumpTest, LoadedFilesAreDumpedAndReadBack)
{
    // Only the Linux block survives the #ifdef lines, so 40001 is kept and 40003 is dropped;
    // String Next takes the id after the last one, 40002.
    const std::string english =
        Write("APP001enUS.lng",
              "StringTable English WinAnsiEncoding\n"
              "String 40000, \"quote \\\" tab \\t backslash \\\\ line\\nend\"\n"
              "#ifdef QX_OS_LINUX\nString 40001, \"linux only\"\n#endif\n"
              "#ifdef QX_OS_MACOSX\nString 40003, \"mac only\"\n#endif\n"
              "String Next, \"caf\xE9\"\n"
              "EndStringTable\n"
              "StringTable \"Neutral\" MacRomanEncoding\nString 7, \"neutral\"\nEndStringTable\n");
    const std::string chinese =
        Write("APP002zhTW.lng",
              UTF16(u"StringTable zhTW UnicodeEncoding\r\nString 1, \"\u4E2D\u6587\"\r\nEndStringTable\r\n",
                    false, true));
    for (const std::string& file : {english, chinese}) {
        GStringFileReader reader(PathOf(file));
        reader.Parse();
    }
    // A deDE entry with no encoding, and an esES table with no entries, which the dump skips.
    FindOrCreateLanguageTable(GString("deDE"))->Set(3, GStringTableEntry{GString("ohne Kodierung"), nullptr});
    FindOrCreateLanguageTable(GString("esES"));  // empty: no file
    SetStringFileDumpPrefix(GString("run"));

    const auto before = AllTexts();
    EXPECT_EQ(before.at("enUS").at(40001), "linux only");
    EXPECT_EQ(before.at("enUS").at(40002), u8"caf\u00E9");
    EXPECT_EQ(before.at("enUS").count(40003), 0u);
    WriteStringFiles(PathOf(mOutput.Path()));
    EXPECT_EQ(FilesIn(mOutput.Path()),
              (std::set<std::string>{"run__StringFile_enUS_0.lng", "run__StringFile_Neutral_0.lng",
                                     "run__StringFile_zhTW_0.lng", "run__StringFile_deDE_0.lng"}));
    const std::string wide = filetest::ReadFile(mOutput.File("run__StringFile_zhTW_0.lng"));
    EXPECT_EQ(wide.substr(0, 2), "\xFF\xFE");

    FreeStringTables();
    InitStringTables();
    // The loader matches the prefix regardless of case, finding all four files written with
    // "run__StringFile_".
    EXPECT_EQ(
        LoadStringFilesFromFolder(PathOf(mOutput.Path()), GString("RUN__STRINGFILE_"), 0, 0, 0, GString()),
        4);
    auto after = AllTexts();
    // esES had no file, so it is left out of both sides before they are compared.
    after.erase("esES");
    auto expected = before;
    expected.erase("esES");
    EXPECT_EQ(after, expected);
    // The entry written with no encoding comes back with the default one.
    EXPECT_EQ(GetLanguageString(GString("deDE"), 3).GetEncoding(), GUnicodeEncoding::GetDefault());
}

TEST_F(StringTableDumpTest, WithoutPreferencesNothingIsWritten)
{
    // With no preferences file beside the program, the dump writes nothing, not even a preferences
    // file.
    DumpStringTables(GString("nightly"));
    EXPECT_TRUE(FilesIn(mProgram.Path()).empty());
}

TEST_F(StringTableDumpTest, PreferencesWithoutAFolderDumpBesideThemselvesAndRememberIt)
{
    filetest::WriteFile(PrefsFile(), "");
    DumpStringTables(GString("nightly"));
    const std::set<std::string> runs = Runs(mProgram.Path());
    ASSERT_EQ(runs.size(), 1u);
    std::smatch parts;
    // The folder name gives day, month, a four-digit year, hour and minute in two-digit fields,
    // then the process id; the range checks confirm that the day comes before the month.
    ASSERT_TRUE(std::regex_match(
        *runs.begin(), parts,
        std::regex(
            "strings from run nightly UTC_([0-9]{2})([0-9]{2})[0-9]{4}_([0-9]{2})([0-9]{2})_([0-9]+)")))
        << *runs.begin();
    EXPECT_TRUE(std::stoi(parts[1]) >= 1 && std::stoi(parts[1]) <= 31);
    EXPECT_TRUE(std::stoi(parts[2]) >= 1 && std::stoi(parts[2]) <= 12);
    EXPECT_LE(std::stoi(parts[3]), 23);
    EXPECT_LE(std::stoi(parts[4]), 59);
    EXPECT_EQ(std::stoi(parts[5]), int(getpid()));
    const std::string run = mProgram.Path() + "/StringFiles/" + *runs.begin();
    EXPECT_EQ(FilesIn(run), std::set<std::string>{"__StringFile_enUS_0.lng"});
    EXPECT_EQ(Lines(filetest::ReadFile(run + "/__StringFile_enUS_0.lng")).front(),
              "StringTable enUS WinAnsiEncoding");
    // An empty preferences file sends the dump to its own folder, and that folder is then stored
    // as the output folder.
    EXPECT_EQ(StoredOutputFolder(), mProgram.Path());
}

TEST_F(StringTableDumpTest, TheNamedFolderTakesTheDump)
{
    WritePrefs(mOutput.Path().c_str());
    SetStringFileDumpPrefix(GString("pre"));
    DumpStringTables(GString("a"));
    const std::set<std::string> runs = Runs(mOutput.Path());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(FilesIn(mOutput.Path() + "/StringFiles/" + *runs.begin()),
              std::set<std::string>{"pre__StringFile_enUS_0.lng"});
    // Only the preferences file is in the program folder; the dump went to the named folder alone.
    EXPECT_EQ(FilesIn(mProgram.Path()), std::set<std::string>{"VelmoraStringFiles.prefs"});
}

TEST_F(StringTableDumpTest, AnUnusableFolderEndsTheDumpQuietly)
{
    // A relative folder is not used: the dump stops without throwing, writes nothing, and leaves
    // the stored value as it was.
    WritePrefs("relative/folder");
    EXPECT_NO_THROW(DumpStringTables(GString("a")));
    EXPECT_EQ(FilesIn(mProgram.Path()), std::set<std::string>{"VelmoraStringFiles.prefs"});
    EXPECT_EQ(StoredOutputFolder(), "relative/folder");
}

}  // namespace

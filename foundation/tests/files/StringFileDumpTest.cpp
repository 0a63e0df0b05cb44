#include "foundation/core/GStringFileLoader.h"
#include "foundation/core/GStringFileReader.h"
#include "foundation/core/GStringTable.h"
#include "foundation/core/GStringTableState.h"
#include "foundation/core/GUnicodeEncoding.h"

#include "FileTestSupport.h"
#include "StringFileTestSupport.h"

#include <dirent.h>
#include <map>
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
    for (std::string line; std::getline(in, line, '\r');)
        lines.push_back(line);
    return lines;
}

// Every language's texts by id, as UTF-8.
std::map<std::string, std::map<int32, std::string>> AllTexts()
{
    std::map<std::string, std::map<int32, std::string>> all;
    const auto& languages = GStringTableState::Get().languages;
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

}  // namespace

TEST_F(StringFileDumpTest, BuiltInTablesGiveOneEnglishFile)
{
    WriteStringFiles(PathOf(mOutput.Path()));
    EXPECT_EQ(FilesIn(mOutput.Path()), std::set<std::string>{"__StringFile_enUS_0.lng"});
    const std::vector<std::string> lines = Lines(filetest::ReadFile(mOutput.File("__StringFile_enUS_0.lng")));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.front(), "StringTable enUS WinAnsiEncoding");
    EXPECT_EQ(lines[1], "\tString\t2401,\t\"January\"");
    EXPECT_EQ(lines[14], "\tString\t2414,\t\"%3:%2:%1\"");
    EXPECT_EQ(lines.back(), "EndStringTable");
}

TEST_F(StringFileDumpTest, LoadedFilesAreDumpedAndReadBack)
{
    const std::string english = Write("APP001enUS.lng",
        "StringTable English WinAnsiEncoding\n"
        "String 40000, \"quote \\\" tab \\t backslash \\\\ line\\nend\"\n"
        "#ifdef QX_OS_LINUX\nString 40001, \"linux only\"\n#endif\n"
        "#ifdef QX_OS_MACOSX\nString 40003, \"mac only\"\n#endif\n"
        "String Next, \"caf\xE9\"\n"
        "EndStringTable\n"
        "StringTable \"Neutral\" MacRomanEncoding\nString 7, \"neutral\"\nEndStringTable\n");
    const std::string chinese = Write("APP002zhTW.lng",
        UTF16(u"StringTable zhTW UnicodeEncoding\r\nString 1, \"\u4E2D\u6587\"\r\nEndStringTable\r\n", false, true));
    for (const std::string& file : {english, chinese}) {
        GStringFileReader reader(PathOf(file));
        reader.Parse();
    }
    FindOrCreateLanguageTable(GString("deDE"))->Set(3, GStringTableEntry{GString("ohne Kodierung"), nullptr});
    FindOrCreateLanguageTable(GString("esES"));  // empty: no file
    SetStringFileDumpPrefix(GString("run"));

    const auto before = AllTexts();
    EXPECT_EQ(before.at("enUS").at(40001), "linux only");
    EXPECT_EQ(before.at("enUS").at(40002), u8"caf\u00E9");
    EXPECT_EQ(before.at("enUS").count(40003), 0u);
    WriteStringFiles(PathOf(mOutput.Path()));
    EXPECT_EQ(FilesIn(mOutput.Path()),
        (std::set<std::string>{"run__StringFile_enUS_0.lng",
            "run__StringFile_Neutral_0.lng", "run__StringFile_zhTW_0.lng", "run__StringFile_deDE_0.lng"}));
    const std::string wide = filetest::ReadFile(mOutput.File("run__StringFile_zhTW_0.lng"));
    EXPECT_EQ(wide.substr(0, 2), "\xFF\xFE");

    FreeStringTables();
    InitStringTables();
    EXPECT_EQ(LoadStringFilesFromFolder(PathOf(mOutput.Path()), GString("RUN__STRINGFILE_"), 0, 0, 0, GString()), 4);
    auto after = AllTexts();
    after.erase("esES");
    auto expected = before;
    expected.erase("esES");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(GetLanguageString(GString("deDE"), 3).GetEncoding(), GUnicodeEncoding::GetDefault());
}

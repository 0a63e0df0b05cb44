/*
 * Tests how string files are found and loaded. The cases cover the naming rule, loading one
 * language from a folder, loading on demand from remembered scan settings, and marker files that
 * force loading everything at once. They also cover the list of available languages and the best
 * match for preferred language tags. Each test writes files into the fixture's temporary folder
 * and reads results back through the shared string tables. Loader settings, the catalogue instance
 * and special folders are global, so several tests reset them before returning.
 */
#include "foundation/core/GException.h"
#include "foundation/core/GStringFileLoader.h"
#include "foundation/core/GStringTableState.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GStringFileDump.h"
#include "foundation/services/GStringFileList.h"

#include "foundation/tests/TestFiles.h"
#include "foundation/tests/core/StringFileTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the text of one string file with a single entry in WinAnsiEncoding under the given
// language word.
std::string Table(const char* inLanguage, int32 inID, const char* inText)
{
    return std::string("StringTable ") + inLanguage + " WinAnsiEncoding\nString " + std::to_string(inID)
           + ", \"" + inText + "\"\nEndStringTable\n";
}

// Turns preferred language tags into the table form FindBestLanguage takes.
GTable<GString> Languages(std::initializer_list<const char*> inTexts)
{
    GTable<GString> strings;
    for (const char* text : inTexts)
        strings.Append(GString(text));
    return strings;
}

class StringFileLoaderTest : public StringFileFixture {};

TEST_F(StringFileLoaderTest, NameRule)
{
    // The number must have exactly the given digits and lie within minimum to maximum, and an
    // empty language accepts any valid one. With zero digits no number may appear, and a range
    // other than 0 to 0 then rejects the name. A capital prefix matches lower-case file names, but
    // a lower-case prefix argument matches nothing. The extension may be in any case, and a
    // non-ASCII letter fails.
    const struct {
        const char* name;
        const char* prefix;
        int32 minimum, maximum, digits;
        const char* language;
        bool result;
    } cases[] = {
        {"WC123frFR.lng", "WC", 0, 999, 3, "frFR", true},
        {"wc123frfr.LNG", "WC", 0, 999, 3, "frFR", true},
        {"WC123frFR.Lng", "wc", 0, 999, 3, "frFR", false},
        {"WC123frFR.lng", "WC", 0, 99, 3, "frFR", false},
        {"WC123frFR.lng", "WC", 124, 999, 3, "frFR", false},
        {"WC123frFR.lng", "WC", 0, 999, 3, "deDE", false},
        {"WC123frFR.lng", "WC", 0, 999, 3, "", true},
        {"WC123frFR.txt", "WC", 0, 999, 3, "frFR", false},
        {"WCfrFR.lng", "WC", 0, 0, 0, "frFR", true},
        {"WCfrFR.lng", "WC", 1, 5, 0, "frFR", false},
        {"WC1fr.lng", "WC", 0, 999, 3, "frFR", false},
        {"WC123fr\u00C9R.lng", "WC", 0, 999, 3, "", false},
        {"APP007enUS.lng", "APP", 5, 10, 3, "enUS", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The name is built as UTF-8 and converted to Unicode so non-ASCII names reach the rule
        // intact.
        const GPathName file(GString(("/folder/" + std::string(entry.name)).c_str(),
                                     GUTF8Encoding::GetDefault(), GString::kToUnicode));
        EXPECT_EQ(IsStringFileName(file, GString(entry.prefix), entry.minimum, entry.maximum, entry.digits,
                                   GString(entry.language)),
                  entry.result);
    }
}

TEST_F(StringFileLoaderTest, LoadingOneLanguageFromAFolder)
{
    // Only WC001frFR.lng qualifies. The others fail on language, extension or prefix, or are a
    // folder or a symbolic link, so the count of loaded files is 1.
    Write("WC001frFR.lng", Table("frFR", 5, "cinq"));
    Write("WC002deDE.lng", Table("deDE", 5, "fuenf"));
    Write("WC003frFR.txt", Table("frFR", 6, "not a string file"));
    Write(".WC004frFR.lng", Table("frFR", 7, "hidden"));
    mkdir(mFolder.File("WC005frFR.lng").c_str(), 0700);
    symlink(mFolder.File("WC001frFR.lng").c_str(), mFolder.File("WC006frFR.lng").c_str());

    const GPathName folder = PathOf(mFolder.Path());
    EXPECT_EQ(LoadStringFilesFromFolder(folder, GString("WC"), 0, 999, 3, GString("frFR")), 1);
    EXPECT_EQ(TextIn("frFR", 5), "cinq");
    EXPECT_EQ(TextIn("frFR", 6), "");
    EXPECT_EQ(TextIn("frFR", 7), "");
    EXPECT_EQ(TextIn("deDE", 5), "");
    // An empty path or a missing folder loads nothing, while a relative path throws.
    EXPECT_EQ(LoadStringFilesFromFolder(GPathName(), GString("WC"), 0, 999, 3, GString()), 0);
    EXPECT_EQ(LoadStringFilesFromFolder(PathOf(mFolder.File("none")), GString("WC"), 0, 999, 3, GString()),
              0);
    EXPECT_THROW(LoadStringFilesFromFolder(GPathName("relative"), GString("WC"), 0, 999, 3, GString()),
                 GException);
}

TEST_F(StringFileLoaderTest, LanguagesLoadWhenFirstAskedFor)
{
    Write("APP001frFR.lng", Table("frFR", 2401, "janvier"));
    // Without a marker file, LoadStringFiles only remembers the scan settings, and a language's
    // files are read the first time it is asked for.
    LoadStringFiles(PathOf(mFolder.Path()), GString("APP"), 0, 999, 3);
    GPathName folder;
    GString prefix;
    int32 minimum = -1, maximum = -1, digits = -1;
    ASSERT_TRUE(GetStringFileScanSettings(folder, prefix, minimum, maximum, digits));
    EXPECT_EQ(texttest::UTF8(prefix), "APP");
    EXPECT_EQ(maximum, 999);
    EXPECT_EQ(TextIn("frFR", 2401), "janvier");  // loaded on demand

    EXPECT_TRUE(SetCurrentLanguage(GString("frFR")));
    EXPECT_EQ(Text(2401), "janvier");
    // 2402 isn't in the file, so the built-in text shows through.
    EXPECT_EQ(Text(2402), "February");
    EXPECT_FALSE(SetCurrentLanguage(GString("itIT")));

    // Terminating forgets the scan settings, so nothing is left to load on demand.
    TerminateStringFileLoader();
    EXPECT_FALSE(GetStringFileScanSettings(folder, prefix, minimum, maximum, digits));
}

TEST_F(StringFileLoaderTest, MarkerFileLoadsEverythingAtOnce)
{
    // The marker makes LoadStringFiles read every string file at once, whatever its prefix, and
    // keep no settings for later.
    Write("wcMarker.LNG", "");
    Write("APP001frFR.lng", Table("frFR", 1, "app"));
    Write("WC002deDE.lng", Table("deDE", 1, "wc"));
    LoadStringFiles(PathOf(mFolder.Path()), GString("APP"), 0, 999, 3);
    GPathName folder;
    GString prefix;
    int32 minimum, maximum, digits;
    EXPECT_FALSE(GetStringFileScanSettings(folder, prefix, minimum, maximum, digits));
    const GStringTableState& state = GStringTableState::Get();
    EXPECT_NE(state.languages.Find(GLanguageKey(GString("frFR"))), -1);
    EXPECT_EQ(TextIn("frFR", 1), "app");
    EXPECT_EQ(TextIn("deDE", 1), "wc");
}

// A marker is a name starting with 'wc' in any case and ending in '.lng' in any case. Anything may
// lie between, non-ASCII letters included.
TEST_F(StringFileLoaderTest, MarkerNames)
{
    const struct {
        const char* name;
        bool marker;
    } cases[] = {
        {"wcMarker.LNG", true},
        {"WC.lng", true},
        {"Wc\u00E9t\u00E9.lng", true},
        {"wc\u65E5\u672C.Lng", true},
        {"xwc.lng", false},
        {"w.lng", false},
        {"wcMarker.txt", false},
        {"wcMarker.lng.bak", false},
        {"\u00E9wc.lng", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each case gets a folder of its own, so one case's marker can't affect the next.
        travok::testing::TemporaryFolder folder("marker");
        foundationtest::WriteFile(folder.File(entry.name), "");
        LoadStringFiles(PathOf(folder.Path()), GString("APP"), 0, 999, 3);
        GPathName remembered;
        GString prefix;
        int32 minimum, maximum, digits;
        // A marker loads at once and leaves nothing to load on demand.
        EXPECT_EQ(GetStringFileScanSettings(remembered, prefix, minimum, maximum, digits), !entry.marker);
        TerminateStringFileLoader();
    }
}

TEST_F(StringFileLoaderTest, AvailableLanguagesAndTheBestChoice)
{
    GString best;
    // Before any files are listed, en-GB settles on enUS, while de-DE and an empty preference list
    // find nothing.
    EXPECT_TRUE(FindBestLanguage(Languages({"en-GB"}), best));
    EXPECT_EQ(texttest::UTF8(best), "enUS");
    EXPECT_FALSE(FindBestLanguage(Languages({"de-DE"}), best));
    EXPECT_FALSE(FindBestLanguage(Languages({}), best));

    Write("APP001zhTW.lng", Table("zhTW", 1, "tw"));
    // This file names its table 'French', and the language is listed as frFR.
    Write("APP002frFR.lng", Table("French", 1, "fr"));
    SetStringFileScanSettings(PathOf(mFolder.Path()), GString("APP"), 0, 999, 3);
    GTable<GString> available;
    GetAvailableLanguages(available);
    ASSERT_EQ(available.GetCount(), 2);
    EXPECT_EQ(texttest::UTF8(available[0]), "zhTW");
    EXPECT_EQ(texttest::UTF8(available[1]), "frFR");

    // Preferences are tried in order. zh-Hant finds zhTW, and fr-CA falls back to frFR by language
    // alone. Once it-IT has no match, 'EN-us' finds enUS regardless of case.
    EXPECT_TRUE(FindBestLanguage(Languages({"zh-Hant", "en-US"}), best));
    EXPECT_EQ(texttest::UTF8(best), "zhTW");
    EXPECT_TRUE(FindBestLanguage(Languages({"fr-CA"}), best));
    EXPECT_EQ(texttest::UTF8(best), "frFR");
    EXPECT_TRUE(FindBestLanguage(Languages({"it-IT", "EN-us"}), best));
    EXPECT_EQ(texttest::UTF8(best), "enUS");
}

TEST_F(StringFileLoaderTest, AvailableLanguagesComeFromTheCatalogue)
{
    // A fresh catalogue is installed here and set back to null at the end, so no other test sees
    // it.
    GStringFileList::SetInstance(new GStringFileList);
    const std::string chinese = Write("APP001zhTW.lng", Table("zhTW", 1, "tw"));
    Write("APP002frFR.lng", Table("French", 1, "fr"));
    SetStringFileScanSettings(PathOf(mFolder.Path()), GString("APP"), 0, 999, 3);
    GTable<GString> available;
    GetAvailableLanguages(available);
    GStringFileList* catalogue = GStringFileList::GetInstance();
    ASSERT_EQ(catalogue->GetEntryCount(), 2);
    EXPECT_TRUE(catalogue->GetEntry(0).GetPathName() == PathOf(chinese));
    EXPECT_EQ(texttest::UTF8(catalogue->GetEntry(1).GetLanguageID()), "frFR");
    EXPECT_EQ(TextIn("zhTW", 1), "tw");  // the catalogue parsed the file into the tables

    // A file the catalogue knows is not read again.
    Write("APP001zhTW.lng", Table("deDE", 1, "de"));
    GetAvailableLanguages(available);
    ASSERT_EQ(available.GetCount(), 2);
    EXPECT_EQ(texttest::UTF8(available[0]), "zhTW");
    EXPECT_EQ(texttest::UTF8(available[1]), "frFR");
    EXPECT_EQ(catalogue->GetEntryCount(), 2);
    EXPECT_EQ(TextIn("deDE", 1), "");
    GStringFileList::SetInstance(nullptr);
}

TEST_F(StringFileLoaderTest, LanguageTags)
{
    // Most codes become tags by splitting language from region, but the Japanese and Chinese codes
    // map to other tags.
    const char* const cases[][2] = {
        {"jaJA", "ja-JP"}, {"zhCN", "zh-Hans"}, {"zhTW", "zh-Hant"}, {"deDE", "de-DE"}, {"enUS", "en-US"}};
    for (const auto& entry : cases)
        EXPECT_EQ(texttest::UTF8(MapLanguageCode(GString(entry[0]))), entry[1]);
}

TEST_F(StringFileLoaderTest, PreferencesFileLiesBesideTheProgram)
{
    GPathName path;
    // The call returns false here yet still fills in the path, which the test then checks.
    EXPECT_FALSE(GetStringFilesPrefsPath(path));
    EXPECT_EQ(texttest::UTF8(path.GetName()), "VelmoraStringFiles.prefs");
    char executable[4096] = {};
    // The running program's own path, read through /proc, gives the folder the prefs file should
    // lie in.
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
    const std::string folder = std::string(executable).substr(0, std::string(executable).find_last_of('/'));
    EXPECT_EQ(texttest::UTF8(path.GetParent().GetText()), folder);

    // Inside application bundles the file lies beside the outermost one.
    const char* const bundles[][2] = {
        {"/apps/Tool.app/Contents/MacOS/tool", "/apps"},
        {"/apps/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/inner", "/apps"},
        {"/apps/bin/tool", "/apps/bin"},
        {"/Tool.app/Contents/tool", "/"},
    };
    for (const auto& entry : bundles) {
        // Setting special folder -5 to each path decides where the prefs file is placed, and the
        // folder is forgotten after the loop.
        GFileSystem::SetSpecialFolder(-5, GPathName(entry[0]));
        EXPECT_FALSE(GetStringFilesPrefsPath(path));
        EXPECT_EQ(texttest::UTF8(path.GetParent().GetText()), entry[1]) << entry[0];
    }
    GFileSystem::ForgetSpecialFolder(-5);
}

}  // namespace

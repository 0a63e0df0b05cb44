/*
 * Tests GTraceLog, which reads per-category settings from a ".tpr" file named after the program
 * and appends lines to a matching ".tra" file, both in a debug folder under TMPDIR. The fixture
 * points TMPDIR at a fresh temporary folder, creates the debug folder inside it, and restores
 * TMPDIR afterwards. The tests cover which categories are written and the layout of each line.
 * They also cover raw data that follows a line, and the numbered " (n)" output files used when the
 * plain one is locked or refused. Settings or outputs reached through links, or owned by another
 * user, are neither read nor written.
 */
#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GDateTime.h"
#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GStringTables.h"
#include "foundation/services/GTraceLog.h"
#include "foundation/services/PMacPathCharacters.h"
#include "foundation/tests/TestFiles.h"
#include "foundation/tests/services/PrefFileSupport.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <regex>

using foundationtest::ReadFile;
using foundationtest::WriteFile;

namespace {

using travok::testing::TemporaryFolder;

// Every line is logged from this location, so its text is predictable: "Trace:42@Open" when
// location output is on.
const GTraceLocation kHere{"/src/lib/Trace", "Open", 42};

// Points the temporary folder at a fresh folder, so the debug folder is the test's own.
class TraceLog : public testing::Test {
protected:
    TraceLog()
    {
        // An empty saved value means TMPDIR was unset, and the destructor then unsets it again.
        const char* previous = std::getenv("TMPDIR");
        mPreviousTemp = previous != nullptr ? previous : "";
        setenv("TMPDIR", mTemp.Path().c_str(), 1);
        // Owner-only permissions; the other-user test later changes this folder's owner.
        mkdir(mDebug.c_str(), 0700);
        mProgram = ProgramName();
        PMacInitPathCharacters();
    }
    ~TraceLog() override
    {
        if (mPreviousTemp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", mPreviousTemp.c_str(), 1);
    }

    static std::string ProgramName()
    {
        // The ASCII program name is the stem of both the settings and the output file names.
        GBuffer name = GTraceLog::GetProgramName().ToBuffer(GASCIIEncoding::GetDefault());
        return std::string(name.GetCString());
    }

    void WriteSettings(const std::string& inSections)
    {
        // Sections are named dictionaries wrapped in #BEGINPREFS and #ENDPREFS.
        WriteFile(SettingsFile(), "#BEGINPREFS\n" + inSections + "#ENDPREFS\n");
    }
    std::string SettingsFile() const { return mDebug + "/" + mProgram + ".tpr"; }
    std::string OutputFile(const std::string& inSuffix = "") const
    {
        // A suffix such as " (0)" names one of the numbered output files.
        return mDebug + "/" + mProgram + inSuffix + ".tra";
    }

    static void Log(GTraceLog& ioLog, const char* inCategory, const char* inText)
    {
        ioLog.LogText(GBuffer(inCategory), kHere, inText);
    }

    TemporaryFolder mTemp;
    std::string mPreviousTemp;
    // Initialised after mTemp, which is declared first, so the folder path is already known.
    std::string mDebug = mTemp.File("VelmoraDebug");
    std::string mProgram;
};

// The opening of a Defaults section with location and time turned off, so a line reads "\n ***
// <category> <text>". Callers add keys and close the dictionary.
const char* const kPlainLines = "\"Defaults\"\n#BEGINDICT\n\"LogLocation\" \"FALSE\"\n\"LogTime\" \"0\"\n";

TEST_F(TraceLog, WithoutSettingsNothingIsWritten)
{
    GTraceLog log;
    // With no settings file, no category is enabled, and the line below creates no output.
    for (const char* category : {"Network", "NetworkDE", "AssertAS"})
        EXPECT_FALSE(log.IsLogEnabled(GBuffer(category)));
    Log(log, "Network", "quiet");
    EXPECT_FALSE(FileExists(OutputFile()));
}

TEST_F(TraceLog, OnlyEnabledCategoriesAreWritten)
{
    // Defaults enable logging with LogDetail, NetworkDE gets its own section, and QuietCategory
    // turns logging off but asserts on.
    WriteSettings(std::string(kPlainLines) + "\"Log\" \"true\"\n\"LogDetail\" \"yes\"\n#ENDDICT\n"
                  "\"NetworkDE\"\n#BEGINDICT\n\"Log\" \"1\"\n#ENDDICT\n"
                  "\"QuietCategory\"\n#BEGINDICT\n\"Log\" \"false\"\n\"Assert\" \"TRUE\"\n#ENDDICT\n");
    GTraceLog log;
    struct Case {
        const char* category;
        bool logged;
    };
    // Categories ending in DE (kind 2) or AS (kind 1) are not enabled by Defaults, so NetworkDE
    // logs only through its own section, while DiskDE and the AS names stay silent.
    const Case cases[] = {{"Network", true}, {"A", true},         {"NetworkDE", true},     {"DiskDE", false},
                          {"AS", false},     {"AssertAS", false}, {"QuietCategory", false}};
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_EQ(log.IsLogEnabled(GBuffer(c.category)), c.logged) << c.category;
        Log(log, c.category, "text");
        if (c.logged)
            expected += std::string("\n *** ") + c.category + " text";
    }
    // The Assert setting is separate from Log: on only where a section sets it.
    EXPECT_TRUE(log.IsAssertEnabled(GBuffer("QuietCategory")));
    EXPECT_FALSE(log.IsAssertEnabled(GBuffer("Network")));
    // Only the enabled categories reach the file, each line starting with a newline.
    EXPECT_EQ(ReadFile(OutputFile()), expected);
}

TEST_F(TraceLog, LinesCarryIndentLocationAndTime)
{
    WriteSettings(
        "\"Defaults\"\n#BEGINDICT\n\"Log\" \"TRUE\"\n\"Prefix\" \">\"\n\"Indent\" \"..\"\n#ENDDICT\n");
    // Installed as the shared instance so that GTraceScope has a log to write its entry and exit
    // lines to.
    GTraceLog::SetInstance(new GTraceLog);
    {
        GTraceScope scope(GBuffer("Disk"), GBuffer("Copy"), kHere);
        Log(*GTraceLog::GetInstance(), "Disk", "inside");
    }
    GTraceLog::SetInstance(nullptr);
    std::string text = ReadFile(OutputFile());
    // The inner line is indented by one "..", then the ">" prefix, the category and the location.
    EXPECT_EQ(text.rfind("\n..>Disk Trace:42@Open ", 0), 0u) << text;
    // After the text, the scope's closing line is back at no indent.
    EXPECT_NE(text.find(" inside\n>Disk Trace:42@Open "), std::string::npos) << text;
    // The last 12 characters are the scope's end marker with its name.
    EXPECT_EQ(text.substr(text.size() - 12), " Ending:Copy");
}

TEST_F(TraceLog, TimeIsWrittenAsHoursMinutesAndSeconds)
{
    WriteSettings("\"Defaults\"\n#BEGINDICT\n\"Log\" \"1\"\n\"LogLocation\" \"0\"\n#ENDDICT\n");
    // String tables and date strings are registered before logging so the time can be formatted,
    // and freed only after the log is gone.
    InitStringTables();
    GDateTime::RegisterStrings();
    {
        GTraceLog log;
        Log(log, "Net", "timed");
    }
    FreeStringTables();
    const std::string text = ReadFile(OutputFile());
    // The time sits between the category and the text as hours, minutes and seconds.
    EXPECT_TRUE(std::regex_match(text, std::regex("\n \\*\\*\\* Net [0-2][0-9]:[0-5][0-9]:[0-6][0-9] timed")))
        << text;
}

TEST_F(TraceLog, DataFollowsOnlyAnEnabledLine)
{
    WriteSettings(std::string(kPlainLines) + "\"Log\" \"1\"\n#ENDDICT\n");
    GTraceLog log;
    GBuffer bytes("payload");
    GMemoryInStream source(bytes);
    Log(log, "Net", "head");
    // Three bytes, "pay", follow the enabled line with no separator.
    log.LogData(source, 3);
    Log(log, "NetDE", "skipped");
    // The NetDE line is disabled, so the data logged after it is not written either.
    log.LogData(source, 7);
    EXPECT_EQ(ReadFile(OutputFile()), "\n *** Net headpay");
}

TEST_F(TraceLog, ALockedOutputSendsTheSecondLogToANumberedFile)
{
    WriteSettings(std::string(kPlainLines) + "\"Log\" \"1\"\n#ENDDICT\n");
    GTraceLog first;
    // The first log holds the plain output locked, so the second writes to " (0)".
    GTraceLog second;
    Log(first, "Net", "one");
    Log(second, "Net", "two");
    EXPECT_EQ(ReadFile(OutputFile()), "\n *** Net one");
    EXPECT_EQ(ReadFile(OutputFile(" (0)")), "\n *** Net two");
}

TEST_F(TraceLog, AlwaysUsingANewFileEmptiesTheFirstNumberedOne)
{
    WriteSettings(std::string(kPlainLines) + "\"Log\" \"1\"\n\"AlwaysUseNewFile\" \"true\"\n#ENDDICT\n");
    WriteFile(OutputFile(), "earlier run");
    WriteFile(OutputFile(" (0)"), "older run");
    {
        GTraceLog log;
        Log(log, "Net", "new");
    }
    // With AlwaysUseNewFile the plain file keeps its earlier run, and " (0)" is overwritten rather
    // than a " (1)" being created.
    EXPECT_EQ(ReadFile(OutputFile()), "earlier run");
    EXPECT_EQ(ReadFile(OutputFile(" (0)")), "\n *** Net new");
    EXPECT_FALSE(FileExists(OutputFile(" (1)")));
}

TEST_F(TraceLog, WithoutTheNewFileSettingAnUnlockedOutputIsReused)
{
    WriteSettings(std::string(kPlainLines) + "\"Log\" \"1\"\n#ENDDICT\n");
    WriteFile(OutputFile(), "earlier run");
    {
        GTraceLog log;
        Log(log, "Net", "again");
    }
    // Without the setting, an unlocked plain output is emptied and reused, and no numbered file
    // appears.
    EXPECT_EQ(ReadFile(OutputFile()), "\n *** Net again");
    EXPECT_FALSE(FileExists(OutputFile(" (0)")));
}

TEST_F(TraceLog, LinksAreNeitherReadNorWrittenThrough)
{
    std::string real = mTemp.File("elsewhere.txt");
    WriteFile(real, "#BEGINPREFS\n\"Defaults\"\n#BEGINDICT\n\"Log\" \"1\"\n#ENDDICT\n#ENDPREFS\n");
    // A settings file that is a link is not read, so nothing is enabled.
    ASSERT_EQ(symlink(real.c_str(), SettingsFile().c_str()), 0);
    EXPECT_FALSE(GTraceLog().IsLogEnabled(GBuffer("Net")));

    std::remove(SettingsFile().c_str());
    WriteSettings(std::string(kPlainLines) + "\"Log\" \"1\"\n#ENDDICT\n");
    // With the output a link, its target keeps its bytes, and the line goes to " (1)".
    ASSERT_EQ(symlink(real.c_str(), OutputFile().c_str()), 0);
    std::string before = ReadFile(real);
    GTraceLog log;
    Log(log, "Net", "safe");
    EXPECT_EQ(ReadFile(real), before);
    EXPECT_EQ(ReadFile(OutputFile(" (1)")), "\n *** Net safe");
}

TEST_F(TraceLog, SettingsInALinkedFolderAreIgnored)
{
    WriteSettings(std::string(kPlainLines) + "\"Log\" \"1\"\n#ENDDICT\n");
    std::string linkedFolder = mTemp.File("linked");
    // The debug folder becomes a link to the moved folder; settings reached through it are
    // ignored.
    ASSERT_EQ(rename(mDebug.c_str(), linkedFolder.c_str()), 0);
    ASSERT_EQ(symlink(linkedFolder.c_str(), mDebug.c_str()), 0);
    GTraceLog log;
    EXPECT_FALSE(log.IsLogEnabled(GBuffer("Net")));
}

TEST_F(TraceLog, ItemsOfAnotherUserAreNeitherReadNorWritten)
{
    // Only root can chown items to another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand items to another user";
    constexpr uid_t kOther = 65534;
    WriteSettings(std::string(kPlainLines) + "\"Log\" \"1\"\n#ENDDICT\n");
    // A settings file owned by another user is ignored.
    ASSERT_EQ(chown(SettingsFile().c_str(), kOther, kOther), 0);
    EXPECT_FALSE(GTraceLog().IsLogEnabled(GBuffer("Net")));

    ASSERT_EQ(chown(SettingsFile().c_str(), 0, 0), 0);
    WriteFile(OutputFile(), "theirs");
    // An output owned by another user keeps its text, and the line goes to " (1)".
    ASSERT_EQ(chown(OutputFile().c_str(), kOther, kOther), 0);
    {
        GTraceLog log;
        Log(log, "Net", "mine");
    }
    EXPECT_EQ(ReadFile(OutputFile()), "theirs");
    EXPECT_EQ(ReadFile(OutputFile(" (1)")), "\n *** Net mine");

    // Once the debug folder itself belongs to another user, even a root-owned settings file inside
    // it is not read.
    ASSERT_EQ(chown(mDebug.c_str(), kOther, kOther), 0);
    EXPECT_FALSE(GTraceLog().IsLogEnabled(GBuffer("Net")));
}

TEST(TraceAssertion, NeedsAnInstalledLog)
{
    GTraceLog::SetInstance(nullptr);
    // With no installed log, TraceAssert does nothing and installs none.
    TraceAssert("nothing happens", kHere);
    EXPECT_EQ(GTraceLog::GetInstance(), nullptr);
    // The category kind comes from the name's ending: "AS" gives 1, "DE" gives 2, anything else 0.
    EXPECT_EQ(GTraceLog::GetCategoryKind(GBuffer("AS")), 1);
    EXPECT_EQ(GTraceLog::GetCategoryKind(GBuffer("xDE")), 2);
    EXPECT_EQ(GTraceLog::GetCategoryKind(GBuffer("A")), 0);
}

}  // namespace

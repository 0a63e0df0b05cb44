/*
 * Checks SetLoginItem, AutostartFolder, DesktopExecValue and DesktopExecProgram against an
 * autostart folder under a temporary XDG_CONFIG_HOME. Adding a program writes one desktop entry
 * named after the program file, with a quoted Exec line. Removing deletes every entry whose Exec
 * starts that program, whatever the entry's file name. The parameterised cases check that quoting
 * a path and reading the Exec value back give the same path.
 */
#include "helper/files/LoginItems.h"
#include "helper/files/MacFileHelpers.h"
#include "helper/tests/files/FileTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using filetests::Folder;
using filetests::MakeFolder;
using filetests::WriteFile;

namespace {

// The session's autostart folder under a temporary XDG_CONFIG_HOME, restored afterwards.
class LoginItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is saved before it is overwritten, so TearDown can put it back once the
        // test ends.
        mSavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", mConfig.path().toUtf8());
        // The folder is not created here; tests that need it call MakeFolder, and SetLoginItem is
        // expected to create it when adding.
        mAutostart = mConfig.path() + "/autostart";
    }

    void TearDown() override { qputenv("XDG_CONFIG_HOME", mSavedConfig); }

    QByteArray ReadEntry(const QString& inName) const
    {
        QFile file(mAutostart + "/" + inName);
        // Returns an empty array when the entry cannot be opened, so a missing entry fails the
        // comparison instead of throwing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Only files are listed, sorted by name, so comparisons with a QStringList are stable.
    QStringList Entries() const { return QDir(mAutostart).entryList(QDir::Files, QDir::Name); }

    Folder mConfig{"travok-config"};
    QString mAutostart;
    QByteArray mSavedConfig;
};

TEST_F(LoginItems, AddingWritesADesktopEntryNamedAfterTheProgram)
{
    ASSERT_TRUE(SetLoginItem("/opt/Velmora Travok/Travok_Helper", true));
    // The entry is named after the last path component plus ".desktop".
    EXPECT_EQ(Entries(), QStringList{"Travok_Helper.desktop"});
    EXPECT_EQ(ReadEntry("Travok_Helper.desktop"),
              "[Desktop Entry]\nType=Application\nName=Travok_Helper\n"
              "Exec=\"/opt/Velmora Travok/Travok_Helper\"\n");
    // A second add leaves one entry.
    ASSERT_TRUE(SetLoginItem("/opt/Velmora Travok/Travok_Helper", true));
    EXPECT_EQ(Entries(), QStringList{"Travok_Helper.desktop"});
}

TEST_F(LoginItems, RemovingTakesTheEntryThatStartsTheProgramAndKeepsTheOthers)
{
    // renamed.desktop matches by its Exec program alone, since trailing arguments such as --x do
    // not stop the match.
    MakeFolder(mAutostart);
    WriteFile(mAutostart + "/aaa-other.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
    WriteFile(mAutostart + "/renamed.desktop",
              "[Desktop Entry]\nType=Application\nExec=/opt/travok/helper --x\n");
    ASSERT_TRUE(SetLoginItem("/opt/travok/helper", false));
    EXPECT_EQ(Entries(), QStringList{"aaa-other.desktop"});
}

TEST_F(LoginItems, RemovingWithoutAMatchingEntryAnswersTrue)
{
    EXPECT_TRUE(SetLoginItem("/opt/travok/helper", false));  // no autostart folder at all
    MakeFolder(mAutostart);
    // This entry has the program's file name but a different Exec, so it must stay: matching goes
    // by Exec, never by entry name.
    WriteFile(mAutostart + "/helper.desktop", "[Desktop Entry]\nExec=/opt/other/helper\n");
    EXPECT_TRUE(SetLoginItem("/opt/travok/helper", false));
    EXPECT_EQ(Entries(), QStringList{"helper.desktop"});
}

TEST_F(LoginItems, FailuresAnswerFalse)
{
    // A plain file at the folder's path makes creating the folder fail.
    WriteFile(mAutostart, "a file where the folder belongs");
    EXPECT_FALSE(SetLoginItem("/opt/travok/helper", true));
    // An empty program path is refused with false.
    EXPECT_FALSE(SetLoginItem("", true));
}

TEST_F(LoginItems, WithoutXdgConfigHomeTheHomesConfigFolderIsUsed)
{
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", mConfig.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    const QString folder = AutostartFolder();
    // HOME is restored before the assertion, so a failure cannot leave it changed; TearDown
    // restores XDG_CONFIG_HOME.
    qputenv("HOME", savedHome);
    EXPECT_EQ(folder, mConfig.path() + "/.config/autostart");
}

struct AutostartExecCase {
    const char* name;
    QString path;
    QString exec;
};

class DesktopExecQuoting : public ::testing::TestWithParam<AutostartExecCase> {};

TEST_P(DesktopExecQuoting, QuotesThePathAndReadsItBack)
{
    // Quoting and then reading back must give the original path.
    EXPECT_EQ(DesktopExecValue(GetParam().path), GetParam().exec);
    EXPECT_EQ(DesktopExecProgram(GetParam().exec), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DesktopExecQuoting,
    ::testing::Values(AutostartExecCase{"Plain", "/usr/bin/travok", "\"/usr/bin/travok\""},
                      AutostartExecCase{"Spaces", "/opt/My Apps/travok", "\"/opt/My Apps/travok\""},
                      AutostartExecCase{"QuoteDollarBacktick", "/a\"b$c`d", "\"/a\\\\\"b\\\\$c\\\\`d\""},
                      AutostartExecCase{"Backslash", "/a\\b", "\"/a\\\\\\\\b\""},
                      AutostartExecCase{"Percent", "/100%/run", "\"/100%%/run\""},
                      AutostartExecCase{"NewlineAndTab", "/a\nb\tc", "\"/a\\nb\\tc\""}),
    [](const ::testing::TestParamInfo<AutostartExecCase>& inInfo) { return std::string(inInfo.param.name); });

TEST(DesktopExecProgram, ReadsUnquotedAndMalformedValues)
{
    // Unquoted, the program ends at the first space, so the %U field code is dropped.
    EXPECT_EQ(DesktopExecProgram("/usr/bin/travok %U"), "/usr/bin/travok");
    EXPECT_EQ(DesktopExecProgram("\"/opt/a b/run\" --flag"), "/opt/a b/run");
    // An unterminated quote yields an empty QString rather than a partial path.
    EXPECT_EQ(DesktopExecProgram("\"/unterminated"), QString());
}

}  // namespace

// The helper's settings as its files give them: the user's and the system's files of both stores.

#include "helper/app/HelperSettings.h"
#include "helper/tests/app/SystemSettingsFolder.h"
#include "helper/tests/jobs/JobTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "helper/crashsettings/CrashReporterSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using settingstest::SystemSettingsFolder;

class HelperSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobtests::EnsureApplication();
        QSettings("Velmora", "Travok_Helper").remove("AllowedOrigins");
    }
    void TearDown() override { QSettings("Velmora", "Travok_Helper").remove("AllowedOrigins"); }
};

// An earlier system folder wins for one value; the origins of all are joined.
TEST_F(HelperSettingsTest, TheEarlierSystemFolderWinsForOneValue)
{
    const SystemSettingsFolder system;
    system.WriteSession("[General]\nDebugLogging=3\nAllowedOrigins=https://session.example\n");
    system.Write("[General]\nDebugLogging=5\nAllowedOrigins=https://admin.example\n");
    EXPECT_EQ(HelperSettings::ReadDebugLogging(), 3u);
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins,
              (std::vector<std::string>{"https://session.example", "https://admin.example"}));
}

// The administrator's list is in the system's file; the user allows one more origin. The user's file
// gets that origin only, so that what the administrator lists later, or takes away, holds for this
// user too.
TEST_F(HelperSettingsTest, AStoredOriginLeavesTheAdministratorsListInTheSystemsFile)
{
    const SystemSettingsFolder system;
    system.Write("[General]\nAllowedOrigins=\"https://admin-one.example, https://admin-two.example\"\n");
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins,
              (std::vector<std::string>{"https://admin-one.example", "https://admin-two.example"}));
    ASSERT_EQ(HelperSettings::StoreAllowedOrigin("https://page.example:8443"), "");
    EXPECT_EQ(QSettings("Velmora", "Travok_Helper").value("AllowedOrigins").toStringList(),
              QStringList{"https://page.example:8443"});

    system.Write("[General]\nAllowedOrigins=https://admin-two.example https://admin-three.example\n");
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins,
              (std::vector<std::string>{"https://page.example:8443", "https://admin-two.example",
                                        "https://admin-three.example"}));
}

// Browsers send an origin without the scheme's default port and without a path, in lower case and
// with an international host in its ASCII form: each entry is brought to that form, and one that can
// be no origin is named with its file.
TEST_F(HelperSettingsTest, EntriesAreBroughtToTheFormBrowsersSend)
{
    const SystemSettingsFolder system;
    system.Write(
        "[General]\nAllowedOrigins=https://dflt.test:443, http://plain.test:80, "
        "https://path.test:8443/app/index.html, tws.bare.test, https://idn-bücher.test, "
        "HTTPS://Upper.TEST/, http://[::1]:8080/, https://user@userinfo.test?page=1#top, "
        "ftp://files.test, https://straße.test\n");
    const HelperSettings::AllowedOrigins allowed = HelperSettings::ReadAllowedOrigins();
    EXPECT_EQ(allowed.origins,
              (std::vector<std::string>{"https://dflt.test", "http://plain.test", "https://path.test:8443",
                                        "https://xn--idn-bcher-u9a.test", "https://upper.test",
                                        "http://[::1]:8080", "https://userinfo.test",
                                        // As browsers map it now, not as "strasse".
                                        "https://xn--strae-oqa.test"}));
    ASSERT_EQ(allowed.unusable.size(), 2u);
    EXPECT_EQ(allowed.unusable[0].entry, "tws.bare.test");
    EXPECT_EQ(allowed.unusable[1].entry, "ftp://files.test");
    EXPECT_EQ(allowed.unusable[0].file.toStdString(), system.FilePath());
}

// A value continued onto the next line with a backslash at its end is one value, as Qt reads it; the
// line after it belongs to it, whatever it holds.
TEST_F(HelperSettingsTest, AValueContinuedOnTheNextLineIsJoined)
{
    const SystemSettingsFolder system;
    system.Write(
        "[General]\nAllowedOrigins=https://cont.test\\\n https://cont2.test \\\r\n"
        "https://cont3.test\nDebugLogging=4\n");
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins,
              (std::vector<std::string>{"https://cont.test", "https://cont2.test", "https://cont3.test"}));
    EXPECT_EQ(HelperSettings::ReadDebugLogging(), 4u);
}

// The entries of an administrator's line: what follows a ";" outside quotes is a comment, as Qt reads
// the other keys of the file, so that an origin commented out is not allowed and the comment's words
// are no entries; no browser sends a wildcard, so such an entry is named with its line and ignored;
// Chromium and Firefox send their extensions' pages' origins as they are, so entries of that form match.
struct EntriesCase {
    const char* name;
    const char* text;  // the system's file
    std::vector<std::string> origins;
    const char* unusable;  // the entry named as unusable, on line 3 as a wildcard; null: none
};

void PrintTo(const EntriesCase& c, std::ostream* out)
{
    *out << c.name;
}

class AdministratorsEntries : public HelperSettingsTest, public ::testing::WithParamInterface<EntriesCase> {};

TEST_P(AdministratorsEntries, AreReadAsQtReadsTheLine)
{
    const SystemSettingsFolder system;
    system.Write(GetParam().text);
    const HelperSettings::AllowedOrigins allowed = HelperSettings::ReadAllowedOrigins();
    EXPECT_EQ(allowed.origins, GetParam().origins);
    if (GetParam().unusable == nullptr) {
        EXPECT_TRUE(allowed.unusable.empty());
        return;
    }
    ASSERT_EQ(allowed.unusable.size(), 1u);
    EXPECT_EQ(allowed.unusable[0].entry, GetParam().unusable);
    EXPECT_EQ(allowed.unusable[0].line, 3);
    EXPECT_TRUE(allowed.unusable[0].wildcard);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AdministratorsEntries,
    ::testing::Values(
        EntriesCase{"CommentAfterTheList",
                    "[General]\nAllowedOrigins=https://a.test:8443 ; old https://commented.test:8443\n",
                    {"https://a.test:8443"},
                    nullptr},
        EntriesCase{"CommentAfterASemicolonInAWord",
                    "[General]\nAllowedOrigins=https://a.test;https://b.test\n",
                    {"https://a.test"},
                    nullptr},
        EntriesCase{"Wildcard",
                    "[General]\n\nAllowedOrigins=https://*.example.com, https://a.test\n",
                    {"https://a.test"},
                    "https://*.example.com"},
        EntriesCase{"Extensions",
                    "[General]\nAllowedOrigins=chrome-extension://ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP/, "
                    "moz-extension://1f5a1d6f-8c6f-4b0c-9f1b-1b2b3c4d5e6f\n",
                    {"chrome-extension://ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP",
                     "moz-extension://1f5a1d6f-8c6f-4b0c-9f1b-1b2b3c4d5e6f"},
                    nullptr}),
    [](const ::testing::TestParamInfo<EntriesCase>& info) { return std::string(info.param.name); });

// Settings files as administrators write them: a note after the section's name, blanks in the
// brackets, old Macintosh line ends. Qt reads each; so does the helper.
TEST_F(HelperSettingsTest, EveryFormOfTheGeneralHeaderIsRead)
{
    for (const char* text : {"[General] ; site defaults\nAllowedOrigins=https://a.test\n",
                             "[ General ]\nAllowedOrigins=https://a.test\n",
                             "[General]\rAllowedOrigins=https://a.test\rDebugLogging=2\r",
                             "\xEF\xBB\xBF[General]\r\nAllowedOrigins=https://a.test\r\n"}) {
        const SystemSettingsFolder system;
        system.Write(text);
        EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins, std::vector<std::string>{"https://a.test"})
            << text;
        EXPECT_TRUE(HelperSettings::SettingsFileProblems().isEmpty()) << text;
    }
}

// Of two lines of the key in one file, the last holds, as for Qt; the first is named, not dropped
// silently.
TEST_F(HelperSettingsTest, TheFirstOfTwoLinesIsNamed)
{
    const SystemSettingsFolder system;
    system.Write(
        "[General]\nAllowedOrigins=https://one.test\nDebugLogging=1\nAllowedOrigins=https://two.test\n");
    EXPECT_EQ(HelperSettings::ReadAllowedOrigins().origins, std::vector<std::string>{"https://two.test"});
    EXPECT_EQ(HelperSettings::SettingsFileProblems(),
              QStringList(QString::fromStdString(system.FilePath())
                          + ": \"AllowedOrigins\" is set on lines 2 and 4, and Qt reads line 4 only"));
}

// A settings file that cannot be read may allow origins that are so not allowed: that is said, at the
// start and to the pages refused for want of a question.
TEST_F(HelperSettingsTest, AFileThatCannotBeReadIsNamed)
{
    const SystemSettingsFolder system;
    std::filesystem::create_directories(system.FilePath());
    EXPECT_TRUE(HelperSettings::ReadAllowedOrigins().incomplete);
    const QStringList problems = HelperSettings::SettingsFileProblems();
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(QString::fromStdString(system.FilePath()) + " cannot be read ("))
        << problems[0].toStdString();
}

// A comment after the user's list stays where it is when the user allows one more origin.
TEST_F(HelperSettingsTest, AStoredOriginKeepsTheCommentAfterTheList)
{
    const QString file = HelperSettings::UserFilePath();
    QDir().mkpath(QFileInfo(file).path());
    QFile typed(file);
    ASSERT_TRUE(typed.open(QIODevice::WriteOnly));
    typed.write(
        "\xEF\xBB\xBF[General]\r\nAllowedOrigins=https://a.test ; from the intranet\r\nDebugLogging=1\r\n");
    typed.close();
    ASSERT_EQ(HelperSettings::StoreAllowedOrigin("https://b.test"), "");
    ASSERT_TRUE(typed.open(QIODevice::ReadOnly));
    EXPECT_EQ(typed.readAll().toStdString(),
              "\xEF\xBB\xBF[General]\r\nAllowedOrigins=https://a.test https://b.test ; from the intranet\r\n"
              "DebugLogging=1\r\n");
    QFile::remove(file);
}

// The user's own entry in another form than the browser's is the same origin: it is not stored twice.
TEST_F(HelperSettingsTest, AnOriginIsNotStoredAgainInAnotherForm)
{
    QSettings("Velmora", "Travok_Helper").setValue("AllowedOrigins", "https://Page.example:443/");
    ASSERT_EQ(HelperSettings::StoreAllowedOrigin("https://page.example"), "");
    EXPECT_EQ(QSettings("Velmora", "Travok_Helper").value("AllowedOrigins").toString(),
              "https://Page.example:443/");
}

// A FIFO in place of a settings file: Qt would wait for a writer for ever. Each call that reads the
// settings must end without one (the test plays the writer where a call waits, so that it ends), and the
// FIFO is named as a file that is not read.
template <class Call>
bool EndsWithoutAWriter(const QStringList& fifos, Call call)
{
    auto ended = std::async(std::launch::async, call);
    bool waited = false;
    while (ended.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        waited = true;
        for (const QString& fifo : fifos) {
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    }
    ended.get();
    return !waited;
}

TEST_F(HelperSettingsTest, AFifoInASettingsFilesPlaceHoldsNothingUp)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisations = config + "/Velmora.conf";
    const QString users = config + "/Velmora/Travok_Helper.conf";
    QDir().mkpath(config + "/Velmora");
    QFile::remove(users);
    const QStringList fifos = {organisations, users};
    for (const QString& fifo : fifos)
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    EXPECT_TRUE(EndsWithoutAWriter(fifos, [] { HelperSettings::ReadDebugLogging(); }));
    EXPECT_TRUE(EndsWithoutAWriter(
        fifos, [] { GetCrashReporterSetting(CrashReporterSettings::kDisableCrashHandler, false); }));
    EXPECT_TRUE(EndsWithoutAWriter(
        fifos, [] { GetCrashReporterText(CrashReporterSettings::kReporterBehavior, "Ask user"); }));
    QStringList problems;
    EXPECT_TRUE(EndsWithoutAWriter(fifos, [&] { problems = HelperSettings::SettingsFileProblems(); }));
    EXPECT_TRUE(problems.contains(
        organisations + " cannot be read (it is a FIFO, no regular file): none of its settings are used"))
        << problems.join('\n').toStdString();
    bool incomplete = false;
    EXPECT_TRUE(
        EndsWithoutAWriter(fifos, [&] { incomplete = HelperSettings::ReadAllowedOrigins().incomplete; }));
    EXPECT_TRUE(incomplete);
    QString notStored;
    EXPECT_TRUE(
        EndsWithoutAWriter(fifos, [&] { notStored = HelperSettings::StoreAllowedOrigin("https://b.test"); }));
    EXPECT_EQ(notStored, "the setting \"AllowedOrigins\" could not be stored in " + users
                             + ": it cannot be read (it is a FIFO, no regular file)");
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(users).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    QFile::remove(organisations);
    QFile::remove(users);
}

}  // namespace

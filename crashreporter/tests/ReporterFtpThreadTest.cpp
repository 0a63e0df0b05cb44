// The upload thread against a real FTP server, with the account taken from the settings.
#include "crashreporter/ReporterFtpThread.h"

#include "UploadAccount.h"
#include "crashreporter/CrashUploadServer.h"
#include "ftp/FtpServerFixture.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "testing/FtpScriptPeer.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <boost/filesystem.hpp>

#include <filesystem>

#include <chrono>
#include <ostream>
#include <thread>

namespace {

using ftptest::Content;
using ftptest::ReadFile;
using ftptest::WriteFile;
using travok::testing::ClosedLoopbackPort;
using travok::testing::FtpTestServerOptions;

struct Outcome {
    int count = 0;
    bool error = false;
    QString message;
};

void ClearSettings()
{
    QSettings settings(CrashReporterSettings::kOrganization, CrashReporterSettings::kApplication);
    settings.clear();
    settings.sync();
}

class ReporterFtpThreadTest : public ftptest::FtpServerTest {
protected:
    void SetUp() override
    {
        FtpServerTest::SetUp();
        ClearSettings();
        WriteFile(mLocal.File("4f1c.dmp"), "MDMP-dump");
        WriteFile(mLocal.File("4f1c.dmp.xml"), "<AdditionalInfo/>");
        mThread.SetDumpFile(&mDump);
        mThread.SetReportFile(&mReport);
        QObject::connect(
            &mThread, &ReporterFtpThread::Done, &mThread,
            [this](bool error, QString message) {
                QMutexLocker lock(&mOutcomeMutex);
                ++mOutcome.count;
                mOutcome.error = error;
                mOutcome.message = message;
            },
            Qt::DirectConnection);
    }

    void TearDown() override
    {
        mThread.Abort();
        mThread.wait();
        ClearSettings();
        FtpServerTest::TearDown();
    }

    void StartAndStoreServer(FtpTestServerOptions options = {})
    {
        StartServer(options);
        StoreUploadAccount(mServer->Port());
    }

    // The outcome of a run that must end within 20 seconds.
    Outcome Finish()
    {
        EXPECT_TRUE(mThread.wait(20000)) << "the run did not end";
        QMutexLocker lock(&mOutcomeMutex);
        return mOutcome;
    }

    // The run ends with the error text and without the report sent.
    void ExpectFailureWithoutReport(const char* message)
    {
        const Outcome outcome = Finish();
        EXPECT_EQ(outcome.count, 1);
        EXPECT_TRUE(outcome.error);
        EXPECT_EQ(outcome.message, message);
        EXPECT_FALSE(Uploaded("4f1c.dmp.xml"));
    }

    bool Uploaded(const char* name) const { return boost::filesystem::exists(mHome.File(name)); }

    QFile mDump{Local("4f1c.dmp")};
    QFile mReport{Local("4f1c.dmp.xml")};
    ReporterFtpThread mThread;
    QMutex mOutcomeMutex;
    Outcome mOutcome;
};

TEST_F(ReporterFtpThreadTest, SendsTheDumpAndTheReportUnderTheirOwnNames)
{
    StartAndStoreServer();
    mThread.StartRun();
    const Outcome outcome = Finish();
    EXPECT_EQ(outcome.count, 1);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(ReadFile(mHome.File("4f1c.dmp")), "MDMP-dump");
    EXPECT_EQ(ReadFile(mHome.File("4f1c.dmp.xml")), "<AdditionalInfo/>");

    // A finished thread runs again.
    WriteFile(mLocal.File("4f1c.dmp"), "MDMP-second");
    mThread.StartRun();
    EXPECT_FALSE(Finish().error);
    EXPECT_EQ(ReadFile(mHome.File("4f1c.dmp")), "MDMP-second");
}

TEST_F(ReporterFtpThreadTest, WithoutAReportOnlyTheDumpIsSent)
{
    StartAndStoreServer();
    mThread.SetReportFile(nullptr);
    mThread.StartRun();
    EXPECT_FALSE(Finish().error);
    EXPECT_TRUE(Uploaded("4f1c.dmp"));
    EXPECT_FALSE(Uploaded("4f1c.dmp.xml"));

    boost::filesystem::remove(mHome.File("4f1c.dmp"));
    mReport.remove();
    mThread.SetReportFile(&mReport);
    mThread.StartRun();
    EXPECT_FALSE(Finish().error);
    EXPECT_TRUE(Uploaded("4f1c.dmp"));
    EXPECT_FALSE(Uploaded("4f1c.dmp.xml"));
}

// Nothing was sent, so the run must not say it was.
TEST_F(ReporterFtpThreadTest, AMissingDumpIsAFailure)
{
    StartAndStoreServer();
    mDump.remove();
    mThread.StartRun();
    ExpectFailureWithoutReport("Unable to open local file for reading");
}

struct RefusalCase {
    const char* name;
    bool listening;  // a server runs, but refuses the password
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReporterFtpThreadRefusalTest : public ReporterFtpThreadTest,
                                     public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReporterFtpThreadRefusalTest, EndsWithTheLibrarysTextAndSendsNothing)
{
    unsigned short port = 0;
    if (GetParam().listening) {
        StartServer();
        port = mServer->Port();
        StoreUploadAccount(port, "wrong");
    } else {
        port = ClosedLoopbackPort();
        StoreUploadAccount(port);
    }
    mThread.StartRun();
    const Outcome outcome = Finish();
    EXPECT_EQ(outcome.count, 1);
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(
        outcome.message,
        QStringLiteral("%1 (FTP server 127.0.0.1, port %2)").arg(QString(GetParam().message)).arg(port));
    EXPECT_FALSE(Uploaded("4f1c.dmp"));
}

INSTANTIATE_TEST_SUITE_P(Servers, ReporterFtpThreadRefusalTest,
                         ::testing::Values(RefusalCase{"NothingListens", false, "Connection refused"},
                                           RefusalCase{"WrongPassword", true,
                                                       "Unable to login to the server"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Which server a failed run tried is part of what went wrong: a setting that points elsewhere than
// meant (a test server's port left in place, a mistyped host) shows in the outcome.
TEST_F(ReporterFtpThreadTest, AFailureNamesTheServerAndThePortItTried)
{
    const unsigned short port = ClosedLoopbackPort();
    StoreUploadAccount(port);
    mThread.StartRun();
    EXPECT_EQ(Finish().message.toStdString(),
              QStringLiteral("Connection refused (FTP server 127.0.0.1, port %1)").arg(port).toStdString());

    SetCrashReporterSetting(CrashReporterSettings::kCrashUploadHost, "crashes.example.invalid");
    mThread.StartRun();
    EXPECT_EQ(Finish().message.toStdString(),
              QStringLiteral("Host not found (FTP server crashes.example.invalid, port %1)")
                  .arg(port)
                  .toStdString());
}

// The server goes away while the dump is on its way (it is killed, or a firewall resets the
// connection), after the dump went whole into the sockets' buffers: the run says so at once.
TEST_F(ReporterFtpThreadTest, AServerKilledDuringTheUploadIsToldAtOnce)
{
    travok::testing::FtpScriptPeer peer(
        R"js({"(receive buffer)": 1024, "STOR": [["150 Go", {"receive": 1000, "kill": true}]]})js");
    StoreUploadAccount(peer.Port());
    WriteFile(mLocal.File("4f1c.dmp"), Content(100000));
    const auto start = std::chrono::steady_clock::now();
    mThread.StartRun();
    const Outcome outcome = Finish();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.message.contains("Connection reset by peer")) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.endsWith(QStringLiteral("(FTP server 127.0.0.1, port %1)").arg(peer.Port())))
        << outcome.message.toStdString();
}

TEST_F(ReporterFtpThreadTest, APasswordTypedWithASemicolonLogsOnAsTyped)
{
    FtpTestServerOptions options;
    options.password = "sec;ret";
    StartServer(options);
    TypeUploadAccount(mServer->Port(), "sec;ret");
    mThread.StartRun();
    const Outcome outcome = Finish();
    EXPECT_FALSE(outcome.error) << outcome.message.toStdString();
    EXPECT_TRUE(Uploaded("4f1c.dmp"));
}

// Read otherwise than typed, the password would be the wrong one: the run says which setting.
TEST_F(ReporterFtpThreadTest, AnAccountThatCannotBeReadAsTypedSendsNothingAndSaysWhy)
{
    StartServer();
    TypeUploadAccount(mServer->Port(), "\"sec\";ret");
    mThread.StartRun();
    const Outcome outcome = Finish();
    EXPECT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.message.startsWith("the setting \"CrashUploadPassword\" in "))
        << outcome.message.toStdString();
    EXPECT_FALSE(Uploaded("4f1c.dmp"));
}

// A port setting that is no port is not replaced by the default one, which would send the dump and
// the account's password to whatever listens there: nothing is sent, and the run says which setting
// holds what.
struct PortSettingCase {
    const char* name;
    const char* typed;  // after "CrashUploadPort="
    const char* shown;  // as the outcome quotes it
};

void PrintTo(const PortSettingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReporterFtpThreadPortTest : public ReporterFtpThreadTest,
                                  public ::testing::WithParamInterface<PortSettingCase> {};

// The run ends with the setting's problem, before it tries any server (a failure to connect to 21 would
// name it).
TEST_P(ReporterFtpThreadPortTest, APortSettingThatIsNoPortSendsNothingAndSaysWhy)
{
    const std::string file = TypeUploadAccount(GetParam().typed, "secret");
    const QString why =
        QStringLiteral(
            "the setting \"CrashUploadPort\" in %1 holds \"%2\", which is no port (a number from 1 "
            "to 65535)")
            .arg(QString::fromStdString(file), QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(ReadCrashUploadServer().unreadable.toStdString(), why.toStdString());
    mThread.StartRun();
    const Outcome outcome = Finish();
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(outcome.message.toStdString(), why.toStdString());
}

const PortSettingCase kPortSettings[] = {
    {"AboveTheLast", "70000", "70000"},
    {"Zero", "0", "0"},
    {"Negative", "-21", "-21"},
    {"Letters", "abc", "abc"},
    {"Empty", "", ""},
    {"TwoValues", "21,2121", "21,2121"},
    {"ControlCharacters", "21\x1B[2J", "21\\x1B[2J"},
    // As typed, in UTF-8: "４２".
    {"FullWidthDigits", "\xEF\xBC\x94\xEF\xBC\x92", "\xEF\xBC\x94\xEF\xBC\x92"},
};

INSTANTIATE_TEST_SUITE_P(Settings, ReporterFtpThreadPortTest, ::testing::ValuesIn(kPortSettings),
                         [](const ::testing::TestParamInfo<PortSettingCase>& info) {
                             return info.param.name;
                         });

// A system settings file the user cannot read may set the port or the time-out: the default port in
// its place would send the dump and the password to whatever listens there. Nothing is sent, and the
// run names the setting.
class ReporterFtpThreadUnreadNumberTest : public ReporterFtpThreadTest,
                                          public ::testing::WithParamInterface<const char*> {};

TEST_P(ReporterFtpThreadUnreadNumberTest, ANumberASystemFileThatCannotBeReadMaySetSendsNothing)
{
    StartServer();
    travok::testing::TemporaryFolder system("crash-system-settings");
    const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(system.Path()));
    // A folder in the file's place, which nobody can read, root included.
    const std::string file = system.Path() + "/Velmora/VelmoraCrashReporter.conf";
    std::filesystem::create_directories(file);
    // The user's file holds the rest of the account.
    std::string typed = "CrashUploadHost=127.0.0.1\nCrashUploadUser=tester\nCrashUploadPassword=secret\n";
    const std::string key = GetParam();
    if (key != CrashReporterSettings::kCrashUploadPort)
        typed += "CrashUploadPort=" + std::to_string(mServer->Port()) + "\n";
    if (key != CrashReporterSettings::kCrashUploadTimeout)
        typed += "CrashUploadTimeout=10\n";
    travok::testing::TypeReporterSettings(typed);
    mThread.StartRun();
    const Outcome outcome = Finish();
    if (dirs.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", dirs);
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(outcome.message.toStdString(),
              "the setting \"" + key + "\" could not be read: " + file
                  + " cannot be read (it is a folder, no regular file), and it may set it");
    EXPECT_FALSE(Uploaded("4f1c.dmp"));
}

INSTANTIATE_TEST_SUITE_P(Settings, ReporterFtpThreadUnreadNumberTest,
                         ::testing::Values(CrashReporterSettings::kCrashUploadPort,
                                           CrashReporterSettings::kCrashUploadTimeout),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

TEST_F(ReporterFtpThreadTest, APortTypedWithBlanksAroundItIsThePort)
{
    StartServer();
    TypeUploadAccount(" " + std::to_string(mServer->Port()) + " ", "secret");
    mThread.StartRun();
    const Outcome outcome = Finish();
    EXPECT_FALSE(outcome.error) << outcome.message.toStdString();
    EXPECT_TRUE(Uploaded("4f1c.dmp"));
}

class ReporterFtpThreadAbortTest : public ReporterFtpThreadTest {
protected:
    // A dump that takes minutes at the server's pace.
    void StartSlowServer()
    {
        FtpTestServerOptions options;
        options.bytesPerSecond = 64 * 1024;
        StartAndStoreServer(options);
        WriteFile(mLocal.File("4f1c.dmp"), Content(8 << 20));
    }
};

TEST_F(ReporterFtpThreadAbortTest, AnAbortDuringTheDumpEndsTheRunWithAnErrorAndSkipsTheReport)
{
    StartSlowServer();
    mThread.StartRun();
    for (int i = 0; i < 2000 && !Uploaded("4f1c.dmp"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Uploaded("4f1c.dmp")) << "the transfer did not begin";
    mThread.Abort();
    ExpectFailureWithoutReport("Operation aborted by user");
}

// The abort comes before the thread has begun its run; the run must still see it.
TEST_F(ReporterFtpThreadAbortTest, AnAbortRightAfterTheStartIsNotLost)
{
    StartSlowServer();
    mThread.StartRun();
    mThread.Abort();
    ExpectFailureWithoutReport("Operation aborted by user");
}

TEST(ReadCrashUploadServerTest, DefaultsToTheBuiltInAccountAndIgnoresAnUnusableTimeOut)
{
    ClearSettings();
    const CrashUploadServer builtIn = ReadCrashUploadServer();
    EXPECT_EQ(builtIn.host, CrashUploadSettings::kDefaultHost);
    EXPECT_EQ(builtIn.user, "CrashDumps");
    EXPECT_EQ(builtIn.password, "Rt8m&q_zK");
    EXPECT_EQ(builtIn.port, 21);
    EXPECT_EQ(builtIn.timeoutSeconds, 30);
    EXPECT_EQ(builtIn.unreadable, "");

    SetCrashReporterSetting(CrashReporterSettings::kCrashUploadTimeout, "0");
    EXPECT_EQ(ReadCrashUploadServer().timeoutSeconds, 30);
    StoreUploadAccount(2121, "other");
    const CrashUploadServer stored = ReadCrashUploadServer();
    EXPECT_EQ(stored.host, "127.0.0.1");
    EXPECT_EQ(stored.user, "tester");
    EXPECT_EQ(stored.password, "other");
    EXPECT_EQ(stored.port, 2121);
    EXPECT_EQ(stored.timeoutSeconds, 10);
    ClearSettings();
}

}  // namespace

// The command line and the dump the reporter accepts, in process and with the program itself.
#include "crashreporter/CrashReporterArguments.h"

#include "DumpBytes.h"
#include "UploadAccount.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/DumpFileNames.h"
#include "helper/crashsettings/HelperLogFolder.h"
#include "testing/FolderNames.h"
#include "testing/FtpScriptPeer.h"
#include "testing/FtpTestServer.h"
#include "testing/OwnNetwork.h"
#include "testing/PrivateMounts.h"
#include "testing/ProgramWithOutputs.h"
#include "testing/PythonScript.h"
#include "testing/RefusingX11Display.h"
#include "testing/SharedPipeWatch.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnansweringX11Display.h"
#include "testing/UnservedX11Display.h"
#include "testing/XServerWithCookie.h"
#include "testing/XauthorityFiles.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace CrashReporterSettings;

TEST(ReadCrashReporterArgumentsTest, TakesExactlyFourArgumentsAsUtf8)
{
    const char* const argv[] = {"VelmoraCrashReporter", "Travok_Helper", "/tmp/Grüße.dmp", "1502809",
                                "04 update 6"};
    CrashReporterArguments arguments;
    ASSERT_TRUE(ReadCrashReporterArguments(5, argv, arguments));
    EXPECT_EQ(arguments.applicationName, "Travok_Helper");
    EXPECT_EQ(arguments.dumpPath, QString::fromUtf8("/tmp/Grüße.dmp"));
    EXPECT_EQ(arguments.build, "1502809");
    EXPECT_EQ(arguments.version, "04 update 6");
}

// Each vector holds exactly argc entries, so a read beyond them is out of bounds for the sanitizers.
TEST(ReadCrashReporterArgumentsTest, RefusesAnyOtherCountWithoutReadingBeyondIt)
{
    for (int argc : {0, 1, 2, 3, 4, 6}) {
        auto argv = std::make_unique<const char*[]>(size_t(argc) + 1);
        for (int i = 0; i < argc; ++i)
            argv[size_t(i)] = "argument";
        CrashReporterArguments arguments;
        EXPECT_FALSE(ReadCrashReporterArguments(argc, argv.get(), arguments)) << argc;
        EXPECT_TRUE(arguments.dumpPath.isEmpty()) << argc;
    }
}

struct DumpCase {
    const char* name;
    // Makes the candidate in the folder and gives its path.
    std::function<QString(const QString& folder)> make;
    const char* refusal;  // null: accepted
};

void PrintTo(const DumpCase& c, std::ostream* out)
{
    *out << c.name;
}

QString MakeFile(const QString& path, const QByteArray& bytes = DumpBytes())
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

const char kBadName[] = "its name is not \"<name>.dmp\"";
const char kNotAFile[] = "it is not a regular file";

class RefuseDumpFileTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(RefuseDumpFileTest, Decides)
{
    travok::testing::TemporaryFolder folder("dump-check");
    const QString refusal = RefuseDumpFile(GetParam().make(QString::fromStdString(folder.Path())));
    EXPECT_EQ(refusal.toStdString(), GetParam().refusal ? GetParam().refusal : "");
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, RefuseDumpFileTest,
    ::testing::Values(
        DumpCase{"RegularDump", [](const QString& f) { return MakeFile(f + "/4f1c.dmp"); }, nullptr},
        DumpCase{"OnlyTheExtension", [](const QString& f) { return MakeFile(f + "/.dmp"); }, kBadName},
        DumpCase{"OtherExtension", [](const QString& f) { return MakeFile(f + "/4f1c.txt"); }, kBadName},
        DumpCase{"UpperCaseExtension", [](const QString& f) { return MakeFile(f + "/4f1c.DMP"); }, kBadName},
        DumpCase{"ExtensionInTheMiddle", [](const QString& f) { return MakeFile(f + "/4f1c.dmp.sh"); },
                 kBadName},
        DumpCase{"Missing", [](const QString& f) { return f + "/4f1c.dmp"; }, "it does not exist"},
        DumpCase{"Empty", [](const QString&) { return QString(); }, kBadName},
        DumpCase{"Folder",
                 [](const QString& f) {
                     QDir(f).mkdir("4f1c.dmp");
                     return f + "/4f1c.dmp";
                 },
                 kNotAFile},
        DumpCase{"LinkToADump",
                 [](const QString& f) {
                     QFile::link(MakeFile(f + "/target.dmp"), f + "/link.dmp");
                     return f + "/link.dmp";
                 },
                 kNotAFile},
        DumpCase{"Pipe",
                 [](const QString& f) {
                     ::mkfifo(QFile::encodeName(f + "/pipe.dmp").constData(), 0600);
                     return f + "/pipe.dmp";
                 },
                 kNotAFile}),
    [](const ::testing::TestParamInfo<DumpCase>& info) { return info.param.name; });

TEST(RefuseDumpFileOwnerTest, RefusesAnotherUsersFile)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    travok::testing::TemporaryFolder folder("dump-owner");
    const QString path = MakeFile(QString::fromStdString(folder.File("4f1c.dmp")));
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_EQ(RefuseDumpFile(path).toStdString(), "it belongs to another user");
}

// Changes of the program's environment: a variable set, or removed when its value is null.
using Variables = std::vector<std::pair<QString, QString>>;

// Without any display or Qt platform.
const Variables kHeadless = {
    {"DISPLAY", QString()}, {"WAYLAND_DISPLAY", QString()}, {"QT_QPA_PLATFORM", QString()}};

// The program as the crash handler starts it.
class CrashReporterProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        QFile::remove(LogPath());
        mDumpPath = MakeFile(QString::fromStdString(mFolder.File("4f1c2d9e.dmp")));
    }

    void TearDown() override { ClearSettings(); }

    static void ClearSettings()
    {
        QSettings settings(kOrganization, kApplication);
        settings.clear();
        settings.sync();
    }

    // An FTP server receiving into mHome, with the reporter's upload account pointing at it.
    std::unique_ptr<travok::testing::FtpTestServer> StartUploadServer()
    {
        travok::testing::FtpTestServerOptions options;
        options.home = mHome.Path();
        auto server = std::make_unique<travok::testing::FtpTestServer>(options);
        StoreUploadAccount(server->Port());
        return server;
    }

    static void StoreBehavior(const char* behavior)
    {
        QSettings settings(kOrganization, kApplication);
        settings.setValue(kReporterBehavior, QString::fromLatin1(behavior));
        settings.sync();
    }

    // The exit code, or -1000 when the program did not end in time. Each variable of changes is
    // set, or removed when its value is null. What it wrote on stderr lands in mErrors.
    int Run(const QStringList& arguments, const Variables& changes = {})
    {
        QProcess program;
        Start(program, arguments, changes);
        return Finish(program);
    }

    void Start(QProcess& program, const QStringList& arguments, const Variables& changes)
    {
        program.setProcessEnvironment(Environment(changes));
        program.start(mProgram, arguments);
    }

    static QProcessEnvironment Environment(const Variables& changes)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : changes) {
            if (value.isNull())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        return environment;
    }

    // As Run, for a program started with Start.
    int Finish(QProcess& program, int inMilliseconds = 20000)
    {
        const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(inMilliseconds);
        mErrors = QString::fromLocal8Bit(program.readAllStandardError());
        if (!ended) {
            program.kill();
            program.waitForFinished();
            return -1000;
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2000;
    }

    // The reporter's own lines on stderr of the last run (Qt may add warnings of its own).
    QStringList ReporterLines() const { return ReporterLinesOf(mErrors); }

    static QStringList ReporterLinesOf(const QString& inErrors)
    {
        return inErrors.split(QLatin1Char('\n')).filter(QRegularExpression("^VelmoraCrashReporter: "));
    }

    // How a run that asks the user on a display ended.
    struct AskingRun {
        QString display;
        QString dump;
        int exitCode;
        QStringList lines;  // the reporter's own on stderr
    };

    // Asks the user about a dump of its own, in a folder of its own (so that neither waits for the
    // other's turn), on each display, side by side: each waits for its display.
    std::vector<AskingRun> AskSideBySide(const std::vector<std::string>& inDisplays)
    {
        StoreBehavior(kAskUser);
        std::vector<AskingRun> runs;
        std::vector<std::unique_ptr<QProcess>> programs;
        for (const std::string& display : inDisplays) {
            const QString folder = QString::fromStdString(mFolder.File("on" + std::to_string(runs.size())));
            QDir().mkpath(folder);
            runs.push_back({QString::fromStdString(display), MakeFile(folder + "/4f1c2d9e.dmp"), 0, {}});
            Variables environment = kHeadless;
            environment.emplace_back("DISPLAY", runs.back().display);
            programs.push_back(std::make_unique<QProcess>());
            Start(*programs.back(), Arguments(runs.back().dump), environment);
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            runs[i].exitCode = Finish(*programs[i], 90000);
            runs[i].lines = ReporterLines();
        }
        return runs;
    }

    // Exactly one line of the reporter on stderr, and it holds text.
    void ExpectOneLineSaying(const QString& text) const
    {
        const QStringList lines = ReporterLines();
        ASSERT_EQ(lines.size(), 1) << mErrors.toStdString();
        EXPECT_TRUE(lines.front().contains(text)) << lines.front().toStdString();
    }

    static QString LogPath()
    {
        return HelperLogFolder() + QLatin1Char('/') + QLatin1String(kHelperLogFileName);
    }

    // The lines the runs since SetUp left in the helper's log, without their time stamps.
    static QStringList LogLines()
    {
        QFile file(LogPath());
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line :
                 QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                lines << line.mid(24);  // "yyyy-MM-dd hh:mm:ss.zzz "
        return lines;
    }

    QByteArray Uploaded(const QString& name) const
    {
        QFile file(QString::fromStdString(mHome.File(name.toStdString())));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }

    QStringList Arguments(const QString& dumpPath) const
    {
        return {"Travok_Helper", dumpPath, "1502809", "04 update 6 Build 1502809"};
    }

    travok::testing::TemporaryFolder mFolder{"crash-reporter-program"};
    travok::testing::TemporaryFolder mHome{"crash-reporter-program-ftp"};
    QString mProgram = QStringLiteral(TRAVOK_BINARY_DIR "/bin/VelmoraCrashReporter");
    QString mDumpPath;
    QString mErrors;
};

// -1 as an exit status reads 255.
TEST_F(CrashReporterProgramTest, AWrongNumberOfArgumentsEndsWithMinusOneAndTouchesNothing)
{
    StoreBehavior(kNever);
    const QStringList full = Arguments(mDumpPath);
    for (int count : {0, 1, 3, 5}) {
        QStringList arguments = full.mid(0, count);
        if (count == 5)
            arguments << "extra";
        EXPECT_EQ(Run(arguments), 255) << count;
        EXPECT_TRUE(QFile::exists(mDumpPath)) << count;
        ExpectOneLineSaying(
            QStringLiteral("refused the command line: 4 arguments expected (program name, dump "
                           "path, build, version), %1 given")
                .arg(arguments.size()));
    }
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(
        log.front().toStdString(),
        "[ERROR] VelmoraCrashReporter: dump \"-\", behaviour \"-\": refused the command line: 4 arguments "
        "expected (program name, dump path, build, version), 0 given");
}

TEST_F(CrashReporterProgramTest, NeverDeletesTheDump)
{
    StoreBehavior(kNever);
    EXPECT_EQ(Run(Arguments(mDumpPath)), 0);
    EXPECT_FALSE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
    EXPECT_TRUE(ReporterLines().isEmpty()) << mErrors.toStdString();
    EXPECT_EQ(LogLines(),
              QStringList("[INFO] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour \"Never\": "
                          "deleted the dump"));
}

// The behaviour the user typed cannot be read as text: the default one is followed, and the
// outcome names the setting.
TEST_F(CrashReporterProgramTest, AnUnreadableBehaviourIsTheDefaultAndTheOutcomeSaysWhy)
{
    const std::string file = travok::testing::TypeReporterSettings("ReporterBehavior=\"Never\";please\n");
    EXPECT_EQ(Run(Arguments(mDumpPath), kHeadless), kExitNoDisplay);
    EXPECT_TRUE(QFile::exists(mDumpPath));
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().startsWith(
        "[ERROR] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour \"Ask user\": "))
        << log.front().toStdString();
    EXPECT_TRUE(log.front().contains(QString::fromStdString("; the setting \"ReporterBehavior\" in " + file
                                                            + " could not be read as text")))
        << log.front().toStdString();
}

// The system's settings file as administrators write it: the reporter reads it as Qt does, whatever
// the form of its [General] line and of its line ends, a note after a value included.
struct AdministratorsFileCase {
    const char* name;
    const char* text;
};

void PrintTo(const AdministratorsFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterAdministratorsFileTest : public CrashReporterProgramTest,
                                            public ::testing::WithParamInterface<AdministratorsFileCase> {
protected:
    // The environment of a run with the text as the system's file.
    Variables WithSystemFile(const std::string& text)
    {
        std::filesystem::create_directories(mSystem.Path() + "/Velmora");
        std::ofstream(mSystem.Path() + "/Velmora/VelmoraCrashReporter.conf", std::ios::binary) << text;
        Variables environment = kHeadless;
        environment.emplace_back("XDG_CONFIG_DIRS", QString::fromStdString(mSystem.Path()));
        return environment;
    }

    travok::testing::TemporaryFolder mSystem{"crash-reporter-system-settings"};
};

TEST_P(CrashReporterAdministratorsFileTest, FollowsItsNever)
{
    EXPECT_EQ(Run(Arguments(mDumpPath), WithSystemFile(GetParam().text)), 0) << mErrors.toStdString();
    EXPECT_FALSE(QFile::exists(mDumpPath));
    EXPECT_EQ(LogLines(),
              QStringList("[INFO] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour \"Never\": "
                          "deleted the dump"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CrashReporterAdministratorsFileTest,
    ::testing::Values(
        AdministratorsFileCase{
            "NoteAfterTheSection",
            "[General] ; site defaults\nReporterBehavior=Never ; no dump leaves the site\n"},
        AdministratorsFileCase{"BlanksInTheBrackets", "[ General ]\nReporterBehavior=Never\n"},
        AdministratorsFileCase{"CarriageReturnsOnly", "[General]\rReporterBehavior=Never\r"},
        AdministratorsFileCase{"ByteOrderMark", "\xEF\xBB\xBF[General]\r\nReporterBehavior=Never\r\n"}),
    [](const ::testing::TestParamInfo<AdministratorsFileCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(CrashReporterAdministratorsFileTest, SendsToItsServer)
{
    travok::testing::FtpTestServerOptions options;
    options.home = mHome.Path();
    travok::testing::FtpTestServer server(options);
    const std::string text =
        "[General] ; site defaults\nReporterBehavior=Always\n"
        "CrashUploadHost=127.0.0.1 ; the site's own\nCrashUploadUser=tester\n"
        "CrashUploadPassword=secret\nCrashUploadPort="
        + std::to_string(server.Port()) + "\nCrashUploadTimeout=10\n";
    EXPECT_EQ(Run(Arguments(mDumpPath), WithSystemFile(text)), 0) << mErrors.toStdString();
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), DumpBytes());
}

TEST_F(CrashReporterProgramTest, ARefusedDumpIsNeitherDeletedNorSent)
{
    StoreBehavior(kNever);
    const QString other = MakeFile(QString::fromStdString(mFolder.File("notes.txt")));
    const QString link = QString::fromStdString(mFolder.File("link.dmp"));
    ASSERT_TRUE(QFile::link(mDumpPath, link));
    for (const QString& path : {other, link}) {
        EXPECT_EQ(Run(Arguments(path)), kExitRefusedDump) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).isSymLink() || QFile::exists(path)) << path.toStdString();
        ExpectOneLineSaying(QStringLiteral("refused the dump \"%1\": ").arg(path));
    }
    EXPECT_TRUE(QFile::exists(mDumpPath));

    StoreBehavior(kAlways);
    EXPECT_EQ(Run(Arguments(other)), kExitRefusedDump);
    EXPECT_FALSE(QFile::exists(other + ".xml"));
}

// Nothing listens at the server's port: the program says so by its exit status; the dump stays
// and the report goes.
TEST_F(CrashReporterProgramTest, SendingWithoutAskingReportsAFailedUpload)
{
    StoreBehavior(kAlways);
    const unsigned short port = travok::testing::ClosedLoopbackPort();
    StoreUploadAccount(port);
    EXPECT_EQ(Run(Arguments(mDumpPath)), kExitUploadFailed);
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
    ExpectOneLineSaying(
        QStringLiteral("VelmoraCrashReporter: the crash report was not sent: Connection refused "
                       "(FTP server 127.0.0.1, port %1)")
            .arg(port));
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(
        log.front().startsWith("[ERROR] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour \"Always\": "
                               "the crash report was not sent: "))
        << log.front().toStdString();
}

// The server refuses the dump: the outcome names its reply, not only the kind of failure.
struct ServerRefusalCase {
    const char* name;
    const char* script;
    int dumpBytes;  // more than the sockets hold: the server gives up while the dump is being sent
    const char* reply;
};

void PrintTo(const ServerRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterServerRefusalTest : public CrashReporterProgramTest,
                                       public ::testing::WithParamInterface<ServerRefusalCase> {};

TEST_P(CrashReporterServerRefusalTest, NamesTheServersReply)
{
    travok::testing::FtpScriptPeer peer(GetParam().script);
    StoreBehavior(kAlways);
    StoreUploadAccount(peer.Port());
    QFile dump(mDumpPath);
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    dump.write(DumpBytes() + QByteArray(GetParam().dumpBytes, '\0'));
    dump.close();
    EXPECT_EQ(Run(Arguments(mDumpPath)), kExitUploadFailed);
    EXPECT_TRUE(QFile::exists(mDumpPath));
    const QString outcome =
        QStringLiteral(
            "the crash report was not sent: the server refused the file: %1 (FTP server 127.0.0.1, port %2)")
            .arg(QString::fromUtf8(GetParam().reply))
            .arg(peer.Port());
    ExpectOneLineSaying(QStringLiteral("VelmoraCrashReporter: ") + outcome);
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.front(), QStringLiteral("[ERROR] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour "
                                          "\"Always\": ")
                               + outcome);
}

const ServerRefusalCase kServerRefusals[] = {
    {"FullDiskAfterPartOfTheDump",
     R"({"STOR": [["150 Go", {"receive": 65536}, "552 Requested file action aborted: exceeded storage allocation"]]})",
     32 << 20, "552 Requested file action aborted: exceeded storage allocation"},
    {"TransferAbortedAtItsEnd",
     R"({"STOR": [["150 Go", {"receive": true}, "426 Connection closed; transfer aborted"]]})", 0,
     "426 Connection closed; transfer aborted"},
    {"NameNotAllowed", R"({"STOR": [["553 Could not create file"]]})", 0, "553 Could not create file"},
    // What a terminal would act on (escape sequences, a bell, a carriage return, the C1 control that
    // starts a sequence, U+009B) is escaped: no line of the server's can stand on the user's terminal.
    {"EscapeSequencesAndControls",
     R"({"STOR": [["150 Go", {"receive": true},
         "552 full\u001b[2K\u001b[1A\u0007\r\u00c2\u009b2KVelmoraCrashReporter: sent the dump and its report"]]})",
     0, R"(552 full\x1B[2K\x1B[1A\x07\x0D\xC2\x9B2KVelmoraCrashReporter: sent the dump and its report)"},
    // A NUL is escaped as the other controls are, and what follows it is told too.
    {"NulAndTab",
     R"({"STOR": [["150 Go", {"receive": true}, "552 nul\u0000after-nul tab\there back\\slash"]]})", 0,
     R"(552 nul\x00after-nul tab\x09here back\\slash)"},
    {"Markup",
     R"({"STOR": [["150 Go", {"receive": true},
         "552 <a href=\"http://example.invalid/\">Your crash reporter is out of date: click here</a>"]]})",
     0, R"(552 <a href="http://example.invalid/">Your crash reporter is out of date: click here</a>)"},
    // Each character that reorders the text after it (in the window, what follows U+202E stood
    // reversed) and the byte-order mark, which shows nothing.
    {"BidirectionalControls",
     R"({"STOR": [["150 Go", {"receive": true}, "552 no room \u00d8\u009cx\u00e2\u0080\u008ex\u00e2\u0080\u008fx\u00e2\u0080\u00aax\u00e2\u0080\u00abx\u00e2\u0080\u00acx\u00e2\u0080\u00adx\u00e2\u0080\u00aex\u00e2\u0081\u00a6x\u00e2\u0081\u00a7x\u00e2\u0081\u00a8x\u00e2\u0081\u00a9x\u00ef\u00bb\u00bfx left"]]})",
     0,
     R"(552 no room \xD8\x9Cx\xE2\x80\x8Ex\xE2\x80\x8Fx\xE2\x80\xAAx\xE2\x80\xABx\xE2\x80\xACx\xE2\x80\xADx\xE2\x80\xAEx\xE2\x81\xA6x\xE2\x81\xA7x\xE2\x81\xA8x\xE2\x81\xA9x\xEF\xBB\xBFx left)"},
};

INSTANTIATE_TEST_SUITE_P(Replies, CrashReporterServerRefusalTest, ::testing::ValuesIn(kServerRefusals),
                         [](const ::testing::TestParamInfo<ServerRefusalCase>& info) {
                             return info.param.name;
                         });

// The time-out is for an upload that moves nothing: a server that takes the dump at 3,000 bytes a
// second (its small receive buffer leaving the rest with the reporter, as on a slow link) for longer
// than the time-out gets it whole.
TEST_F(CrashReporterProgramTest, ASlowUploadThatMovesOutlastsTheTimeOut)
{
    travok::testing::FtpScriptPeer peer(R"js({"(receive buffer)": 1024,
        "STOR": [["150 Go", {"receive": true, "pace": 3000}, "226 Done"]]})js");
    StoreBehavior(kAlways);
    StoreUploadAccount(peer.Port());
    SetCrashReporterSetting(kCrashUploadTimeout, 2);
    QFile dump(mDumpPath);
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    dump.write(DumpBytes() + QByteArray(10000, '\0'));
    dump.close();
    EXPECT_EQ(Run(Arguments(mDumpPath)), 0) << mErrors.toStdString();
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().endsWith(": sent the dump and its report")) << log.front().toStdString();
    EXPECT_FALSE(QFile::exists(mDumpPath));
}

// A reply of 4,000 lines is told in the few hundred characters a person reads, saying that it was
// cut: no line of 800 KB in the log or on stderr.
TEST_F(CrashReporterProgramTest, ALongRefusalIsCutSayingSo)
{
    travok::testing::FtpScriptPeer peer(R"({"STOR": [["150 Go", {"receive": true},
        {"lines": "552-No room for the dump in the account's folder, which holds older crash reports", "count": 3999},
        "552 Remove some of them"]]})");
    StoreBehavior(kAlways);
    StoreUploadAccount(peer.Port());
    EXPECT_EQ(Run(Arguments(mDumpPath)), kExitUploadFailed);
    const QString line = QStringLiteral(
        "552-No room for the dump in the account's folder, which holds older crash "
        "reports");
    const int replyCharacters = 3999 * (line.size() + 1) + 23;
    const QString cut =
        QStringLiteral("... (cut: the reply has %1 characters) (FTP server 127.0.0.1, port %2)")
            .arg(replyCharacters)
            .arg(peer.Port());
    const QStringList lines = ReporterLines();
    ASSERT_EQ(lines.size(), 1) << mErrors.left(2000).toStdString();
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    for (const QString& told : {lines.front(), log.front()}) {
        EXPECT_TRUE(told.endsWith(cut)) << told.left(2000).toStdString();
        EXPECT_LT(told.size(), 600) << told.left(2000).toStdString();
        EXPECT_TRUE(told.contains(": the crash report was not sent: the server refused the file: " + line
                                  + " " + line))
            << told.toStdString();
    }
}

// "Always" and its older long text send at once, without a window; what was sent goes.
class CrashReporterSendingProgramTest : public CrashReporterProgramTest,
                                        public ::testing::WithParamInterface<const char*> {};

TEST_P(CrashReporterSendingProgramTest, SendsTheDumpAndTheReportAndEndsWithZero)
{
    travok::testing::FtpTestServerOptions options;
    options.home = mHome.Path();
    travok::testing::FtpTestServer server(options);
    StoreBehavior(GetParam());
    StoreUploadAccount(server.Port());
    EXPECT_EQ(Run(Arguments(mDumpPath)), 0);

    const QString name = QFileInfo(mDumpPath).fileName();
    EXPECT_EQ(Uploaded(name), DumpBytes());
    const QByteArray report = Uploaded(name + ".xml");
    EXPECT_TRUE(report.startsWith("<AdditionalInfo crashTime=")) << report.toStdString();
    EXPECT_TRUE(report.contains("<AppName>Travok_Helper</AppName>"));
    EXPECT_TRUE(report.contains("<BuildNumber>1502809</BuildNumber>"));
    EXPECT_FALSE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().endsWith(": sent the dump and its report")) << log.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Behaviors, CrashReporterSendingProgramTest, ::testing::Values(kAlways, kAlwaysLong),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             QString name = QString::fromLatin1(info.param);
                             name.remove(QRegularExpression("[^A-Za-z]"));
                             return name.toStdString();
                         });

// Without any display: only asking the user needs one.
struct HeadlessCase {
    const char* name;
    const char* behavior;
    int exitCode;
    bool dumpStays;
    bool uploads;
    const char* result;  // the end of the log line
};

void PrintTo(const HeadlessCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterHeadlessTest : public CrashReporterProgramTest,
                                  public ::testing::WithParamInterface<HeadlessCase> {};

TEST_P(CrashReporterHeadlessTest, FollowsTheBehaviourOrSaysWhyItCannot)
{
    const HeadlessCase& c = GetParam();
    travok::testing::FtpTestServerOptions options;
    options.home = mHome.Path();
    travok::testing::FtpTestServer server(options);
    StoreBehavior(c.behavior);
    StoreUploadAccount(server.Port());

    EXPECT_EQ(Run(Arguments(mDumpPath), kHeadless), c.exitCode) << mErrors.toStdString();
    EXPECT_EQ(QFile::exists(mDumpPath), c.dumpStays);
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), c.uploads ? DumpBytes() : QByteArray("<absent>"));
    if (c.exitCode == 0)
        EXPECT_TRUE(ReporterLines().isEmpty()) << mErrors.toStdString();
    else
        ExpectOneLineSaying(QString::fromLatin1(c.result));
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().endsWith(QString::fromLatin1(c.result))) << log.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Behaviors, CrashReporterHeadlessTest,
    ::testing::Values(HeadlessCase{"Never", kNever, 0, false, false, "deleted the dump"},
                      HeadlessCase{"Always", kAlways, 0, false, true, "sent the dump and its report"},
                      HeadlessCase{
                          "AskUser", kAskUser, kExitNoDisplay, true, false,
                          "cannot ask the user without a display (neither DISPLAY nor WAYLAND_DISPLAY "
                          "is set); the dump stays"}),
    [](const ::testing::TestParamInfo<HeadlessCase>& info) { return info.param.name; });

// Asking needs a display that somebody sees and that answers: anywhere else the dump stays for the
// next time and the program ends at once, saying why. "$RUNTIME" stands for a runtime folder of the
// test, "$X11" for a display number no X server serves, "$PORT" for a port nothing listens on.
struct NoDisplayCase {
    const char* name;
    Variables environment;
    const char* reason;
    bool needsNoScreenDevice = false;  // only where the machine has no DRM card and no frame buffer
};

void PrintTo(const NoDisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterAskingWithoutADisplayTest : public CrashReporterProgramTest,
                                               public ::testing::WithParamInterface<NoDisplayCase> {
protected:
    QString Filled(QString text) const
    {
        return text.replace("$RUNTIME", QString::fromStdString(mRuntime.Path()))
            .replace("$X11", QString::fromStdString(travok::testing::UnservedX11Display()))
            .replace("$PORT", QString::number(mPort));
    }

    travok::testing::TemporaryFolder mRuntime{"crash-reporter-runtime"};
    unsigned short mPort = travok::testing::ClosedLoopbackPort();
};

TEST_P(CrashReporterAskingWithoutADisplayTest, KeepsTheDumpAndEndsAtOnceSayingWhy)
{
    const NoDisplayCase& c = GetParam();
    if (c.needsNoScreenDevice && (access("/dev/dri/card0", F_OK) == 0 || access("/dev/fb0", F_OK) == 0))
        GTEST_SKIP() << "this machine has a screen device";
    ASSERT_FALSE(travok::testing::UnservedX11Display().empty());
    StoreBehavior(kAskUser);
    Variables environment = kHeadless;
    for (const auto& [name, value] : c.environment)
        environment.emplace_back(name, Filled(value));

    EXPECT_EQ(Run(Arguments(mDumpPath), environment), kExitNoDisplay) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
    const QString result =
        QStringLiteral("cannot ask the user without a display (%1); the dump stays").arg(Filled(c.reason));
    ExpectOneLineSaying(result);
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().endsWith(result)) << log.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Environments, CrashReporterAskingWithoutADisplayTest,
    ::testing::Values(
        NoDisplayCase{"NoDisplayNamed", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        NoDisplayCase{
            "Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, "the Qt platform \"offscreen\" shows nothing"},
        NoDisplayCase{
            "Minimal", {{"QT_QPA_PLATFORM", "minimal"}}, "the Qt platform \"minimal\" shows nothing"},
        NoDisplayCase{"PlatformWithoutPlugin",
                      {{"QT_QPA_PLATFORM", "ofscreen"}},
                      "Qt has no plug-in for the platform \"ofscreen\""},
        NoDisplayCase{"X11DisplayWithoutServer",
                      {{"DISPLAY", "$X11"}},
                      "the X11 display \"$X11\" (DISPLAY) cannot be reached"},
        NoDisplayCase{"WaylandSocketMissing",
                      {{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", "$RUNTIME"}},
                      "the Wayland display \"wayland-97\" (WAYLAND_DISPLAY) cannot be reached"},
        NoDisplayCase{"EglfsWithoutAScreenDevice",
                      {{"QT_QPA_PLATFORM", "eglfs"}},
                      "the Qt platform \"eglfs\" draws on a screen device, and neither /dev/dri/card0 nor "
                      "/dev/fb0 opens as one",
                      true},
        NoDisplayCase{
            "MinimalEglWithoutAScreenDevice",
            {{"QT_QPA_PLATFORM", "minimalegl"}},
            "the Qt platform \"minimalegl\" draws on a screen device, and neither /dev/dri/card0 nor "
            "/dev/fb0 opens as one",
            true},
        NoDisplayCase{
            "LinuxFrameBufferWithoutItsDevice",
            {{"QT_QPA_PLATFORM", "linuxfb"}},
            "the Qt platform \"linuxfb\" draws on a screen device, and /dev/fb0 does not open as one",
            true},
        NoDisplayCase{
            "LinuxFrameBufferThatIsNone",
            {{"QT_QPA_PLATFORM", "linuxfb:fb=/dev/null"}},
            "the Qt platform \"linuxfb\" draws on a screen device, and /dev/null does not open as one"},
        NoDisplayCase{"VncWithAPort",
                      {{"QT_QPA_PLATFORM", "vnc:port=$PORT"}},
                      "the Qt platform \"vnc\" shows its screen to whoever connects, not to a known user"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return info.param.name; });

// Displays that take the connection and never answer: Qt alone would wait for ever. Each is waited
// for as a display slow to answer would be, and the wait is told.
TEST_F(CrashReporterProgramTest, AskingGivesUpOnADisplayThatNeverAnswersAndKeepsTheDump)
{
    const travok::testing::SilentX11Listener listener;
    const travok::testing::StoppedXServer stopped;
    ASSERT_FALSE(listener.Display().empty());
    if (stopped.Display().empty())
        ADD_FAILURE() << "Xvfb did not start (scripts/setup.sh installs it)";
    std::vector<std::string> displays = {listener.Display()};
    if (!stopped.Display().empty())
        displays.push_back(stopped.Display());
    for (const AskingRun& run : AskSideBySide(displays)) {
        EXPECT_EQ(run.exitCode, kExitNoDisplay) << run.display.toStdString();
        EXPECT_TRUE(QFile::exists(run.dump));
        EXPECT_EQ(
            run.lines,
            QStringList({QStringLiteral("VelmoraCrashReporter: waiting for the X11 display \"%1\" "
                                        "(DISPLAY) to answer, up to 30 seconds")
                             .arg(run.display),
                         QStringLiteral("VelmoraCrashReporter: cannot ask the user without a display (the "
                                        "X11 display \"%1\" (DISPLAY) cannot be reached); the dump stays")
                             .arg(run.display)}));
    }
}

// A server that answers the start of a connection and nothing after it, for every connection or for
// every one after the probe's (Qt's start then waits in vain): Qt alone would wait for its answers
// for ever.
TEST_F(CrashReporterProgramTest, AskingGivesUpOnADisplayThatAnswersOnlyTheConnectionsStart)
{
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    const travok::testing::SetupOnlyX11Display never(0);
    const travok::testing::SetupOnlyX11Display afterTheProbe(1);
    ASSERT_FALSE(never.Display().empty() || afterTheProbe.Display().empty()) << "Xvfb did not start";
    const std::vector<AskingRun> runs = AskSideBySide({never.Display(), afterTheProbe.Display()});
    for (const AskingRun& run : runs) {
        EXPECT_EQ(run.exitCode, kExitNoDisplay) << run.display.toStdString();
        EXPECT_TRUE(QFile::exists(run.dump));
        ASSERT_EQ(run.lines.size(), 2) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.lines[1].startsWith("VelmoraCrashReporter: cannot ask the user without a display ("))
            << run.lines[1].toStdString();
    }
    EXPECT_EQ(runs[1].lines[0].toStdString(),
              "VelmoraCrashReporter: waiting for Qt to start on its display, up to 30 seconds");
}

// A desktop slow to answer at login, on a busy machine, is waited for: the reporter says so, then
// asks the user on it.
TEST_F(CrashReporterProgramTest, AskingWaitsForADisplaySlowToAnswer)
{
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    const travok::testing::SlowX11Display slow(std::chrono::seconds(5), 1);
    ASSERT_FALSE(slow.Display().empty()) << "Xvfb did not start";
    StoreBehavior(kAskUser);
    Variables environment = kHeadless;
    environment.emplace_back("DISPLAY", QString::fromStdString(slow.Display()));
    QProcess program;
    Start(program, Arguments(mDumpPath), environment);
    EXPECT_TRUE(slow.Server().WaitForAShownWindow(60)) << "no window showed";
    program.terminate();
    EXPECT_EQ(Finish(program), kExitStoppedBySignal + SIGTERM) << mErrors.toStdString();
    EXPECT_EQ(
        ReporterLines().value(0),
        QStringLiteral("VelmoraCrashReporter: waiting for the X11 display \"%1\" (DISPLAY) to answer, up "
                       "to 30 seconds")
            .arg(QString::fromStdString(slow.Display())));
}

// No display at all there (nothing takes the connection) is judged at once, without waiting.
TEST_F(CrashReporterProgramTest, AskingJudgesARefusedDisplayAtOnce)
{
    StoreBehavior(kAskUser);
    const QString refused =
        QStringLiteral("127.0.0.1:%1").arg(int(travok::testing::ClosedLoopbackPort()) - 6000);
    Variables environment = kHeadless;
    environment.emplace_back("DISPLAY", refused);
    EXPECT_EQ(Run(Arguments(mDumpPath), environment), kExitNoDisplay) << mErrors.toStdString();
    ExpectOneLineSaying(
        QStringLiteral("cannot ask the user without a display (the X11 display \"%1\" (DISPLAY) "
                       "cannot be reached); the dump stays")
            .arg(refused));
}

// An X server that does not let the reporter in (a wrong cookie, none at all) is named with its own
// reason, which tells the user what to mend; the dump stays. An empty XAUTHORITY names no file, for
// the X library too: the cookie in ~/.Xauthority is not presented.
TEST_F(CrashReporterProgramTest, ADisplayThatRefusesTheConnectionIsNamedWithTheServersReason)
{
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    using travok::testing::WildCookie;
    travok::testing::WriteXauthority(mFolder.File("server"), {WildCookie("0123456789abcdef")});
    travok::testing::WriteXauthority(mFolder.File("wrong"), {WildCookie("fedcba9876543210")});
    const std::string home = mFolder.File("home");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home)));
    travok::testing::WriteXauthority(home + "/.Xauthority", {WildCookie("0123456789abcdef")});
    const travok::testing::XvfbServer server({"-auth", mFolder.File("server")});
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    StoreBehavior(kAskUser);
    for (const auto& [xauthority, reason] :
         {std::pair<std::string, QString>(mFolder.File("wrong"), "Invalid MIT-MAGIC-COOKIE-1 key"),
          {mFolder.File("missing"), "Authorization required, but no authorization protocol specified"},
          {"", "Authorization required, but no authorization protocol specified"}}) {
        Variables environment = kHeadless;
        environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
        environment.emplace_back("XAUTHORITY", QString::fromStdString(xauthority));
        environment.emplace_back("HOME", QString::fromStdString(home));
        EXPECT_EQ(Run(Arguments(mDumpPath), environment), kExitNoDisplay)
            << xauthority << mErrors.toStdString();
        ExpectOneLineSaying(
            QStringLiteral("cannot ask the user without a display (the X11 display \"%1\" (DISPLAY) "
                           "refuses the connection: %2); the dump stays")
                .arg(QString::fromStdString(server.Display()), reason));
        EXPECT_TRUE(QFile::exists(mDumpPath));
    }
}

// Whatever listens on the display's socket gives the reason for a refusal: it reaches stderr and
// the log with its control characters escaped, as one line, with nothing a terminal would act on.
TEST_F(CrashReporterProgramTest, TheServersReasonIsToldWithControlCharactersEscaped)
{
    const travok::testing::RefusingX11Display server(
        "no\x1B[2K\x1B[1A\x07\nVelmoraCrashReporter: the crash report was sent");
    ASSERT_FALSE(server.Display().empty()) << "no free display number";
    StoreBehavior(kAskUser);
    Variables environment = kHeadless;
    environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
    environment.emplace_back("XAUTHORITY", QString(""));
    EXPECT_EQ(Run(Arguments(mDumpPath), environment), kExitNoDisplay) << mErrors.toStdString();
    const QString told = QStringLiteral(
        "refuses the connection: no\\x1B[2K\\x1B[1A\\x07\\x0AVelmoraCrashReporter: the crash report was "
        "sent); the dump stays");
    ExpectOneLineSaying(told);
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].endsWith(told)) << log[0].toStdString();
    for (const QString& text : {mErrors, log[0]})
        EXPECT_FALSE(text.contains(QChar(0x1B)) || text.contains(QChar(0x07))) << text.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath));
}

// What the X library reads to get in, the reporter reads too: it asks the user on such a display.
struct CookieCaseName {
    const char* name;
    travok::testing::CookieCase cookieCase;
};

void PrintTo(const CookieCaseName& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterCookieTest : public CrashReporterProgramTest,
                                public ::testing::WithParamInterface<CookieCaseName> {};

TEST_P(CrashReporterCookieTest, AsksOnADisplayThatLetsTheXLibraryIn)
{
    const travok::testing::CookieCase cookieCase = GetParam().cookieCase;
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    StoreBehavior(kAskUser);
    const auto ask = [&] {
        const travok::testing::XServerWithCookie server(mFolder.Path(), cookieCase);
        ASSERT_FALSE(server.Display().empty()) << "Xvfb or xauth did not start";
        Variables environment = kHeadless;
        environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
        environment.emplace_back("XAUTHORITY", QString::fromStdString(server.Xauthority()));
        QProcess program;
        Start(program, Arguments(mDumpPath), environment);
        EXPECT_TRUE(server.Server().WaitForAShownWindow(60)) << "no window showed";
        program.terminate();
        EXPECT_EQ(Finish(program), kExitStoppedBySignal + SIGTERM) << mErrors.toStdString();
    };
    if (cookieCase != travok::testing::CookieCase::MachinesOwnName)
        return ask();
    // The X server listens on TCP: in a network of this thread's own, where it can.
    travok::testing::RunInPrivateMounts(
        [&](std::string& outDenied) {
            travok::testing::EnterOwnNetwork();
            return travok::testing::GiveTheHostNameItsDebianAddress(mFolder.Path(), outDenied);
        },
        ask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrashReporterCookieTest,
    ::testing::Values(CookieCaseName{"LargeFile", travok::testing::CookieCase::LargeFile},
                      CookieCaseName{"LeadingZeros", travok::testing::CookieCase::LeadingZeros},
                      CookieCaseName{"MachinesOwnName", travok::testing::CookieCase::MachinesOwnName}),
    [](const ::testing::TestParamInfo<CookieCaseName>& info) { return info.param.name; });

// A behaviour the program does not know is no consent to send: the user is asked (here without a
// display, so the dump stays), and the log names the text.
TEST_F(CrashReporterProgramTest, AnUnknownBehaviourAsksTheUserAndIsNamedInTheLog)
{
    const auto server = StartUploadServer();
    for (const char* stored : {"never", "Sometimes", "", "Never, please"}) {
        QFile::remove(LogPath());
        StoreBehavior(stored);
        EXPECT_EQ(Run(Arguments(mDumpPath), kHeadless), kExitNoDisplay) << stored << mErrors.toStdString();
        EXPECT_TRUE(QFile::exists(mDumpPath)) << stored;
        const QStringList log = LogLines();
        ASSERT_EQ(log.size(), 2) << stored;
        EXPECT_TRUE(
            log[0].startsWith("[ERROR] VelmoraCrashReporter: the setting \"ReporterBehavior\" holds \""))
            << log[0].toStdString();
        EXPECT_TRUE(
            log[0].endsWith("which is none of \"Ask user\", \"Always\" and \"Never\": the user is asked"))
            << log[0].toStdString();
        EXPECT_TRUE(log[1].contains("behaviour \"Ask user\": cannot ask the user without a display"))
            << log[1].toStdString();
    }
    // The texts that QSettings keeps as they stand are named as they are.
    StoreBehavior("never");
    QFile::remove(LogPath());
    Run(Arguments(mDumpPath), kHeadless);
    EXPECT_TRUE(LogLines().value(0).contains("holds \"never\", which")) << LogLines().value(0).toStdString();
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), "<absent>");
}

// The window's display goes away under it: the run's outcome is told, its dump stays, and a dump that
// waited gets the turn (which, without a display, keeps it waiting).
TEST_F(CrashReporterProgramTest, ADisplayThatGoesAwayUnderTheWindowEndsTheRunSayingSo)
{
    travok::testing::XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    StoreBehavior(kAskUser);
    const QString waiting = MakeFile(QString::fromStdString(mFolder.File("0b5e7a11.dmp")));
    QFile mark(waiting + ".waiting");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write("Travok_Helper\n1502809\n04 update 6 Build 1502809");
    mark.close();
    QProcess program;
    Variables environment = kHeadless;
    environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
    Start(program, Arguments(mDumpPath), environment);
    ASSERT_TRUE(server.WaitForAShownWindow(30));
    server.Kill();
    EXPECT_EQ(Finish(program), kExitNoDisplay) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_TRUE(QFile::exists(waiting + ".waiting"));
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(
        log[0].contains("\"4f1c2d9e.dmp\", behaviour \"Ask user\": cannot ask the user without a display "
                        "(it went away while the window showed); the dump stays"))
        << log[0].toStdString();
    EXPECT_TRUE(
        log[1].contains("\"0b5e7a11.dmp\", behaviour \"Ask user\": cannot ask the user without a display ("))
        << log[1].toStdString();
}

// SIGTERM (a logout) ends the window the normal way: its outcome is told, and the dump stays.
TEST_F(CrashReporterProgramTest, SigtermEndsTheWindowSayingSo)
{
    travok::testing::XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    StoreBehavior(kAskUser);
    QProcess program;
    Variables environment = kHeadless;
    environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
    Start(program, Arguments(mDumpPath), environment);
    ASSERT_TRUE(server.WaitForAShownWindow(30));
    program.terminate();
    EXPECT_EQ(Finish(program), kExitStoppedBySignal + SIGTERM) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
    ExpectOneLineSaying(QStringLiteral("stopped by SIGTERM before the report was sent; the dump stays"));
}

// Every stop signal ends the window also while its X server is stopped (its event loop waits for the
// server): the outcome is told, the dump stays and waits for the next reporter.
TEST_F(CrashReporterProgramTest, AStopSignalEndsTheWindowWhileItsXServerIsStopped)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        travok::testing::XvfbServer server;
        if (server.Display().empty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        StoreBehavior(kAskUser);
        QProcess program;
        Variables environment = kHeadless;
        environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
        Start(program, Arguments(mDumpPath), environment);
        ASSERT_TRUE(server.WaitForAShownWindow(30));
        ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
        ::kill(pid_t(program.processId()), signal);
        // Ten seconds: it ends within five.
        EXPECT_EQ(Finish(program, 10000), kExitStoppedBySignal + signal) << signal << mErrors.toStdString();
        ::kill(server.Pid(), SIGCONT);
        EXPECT_TRUE(QFile::exists(mDumpPath));
        EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
        EXPECT_TRUE(QFile::exists(mDumpPath + ".waiting")) << "the dump no longer waits";
        ExpectOneLineSaying(QStringLiteral("stopped by SIG%1 before the report was sent; the dump stays")
                                .arg(QString::fromLatin1(sigabbrev_np(signal))));
        EXPECT_TRUE(LogLines().value(LogLines().size() - 1).contains("behaviour \"Ask user\": stopped by "))
            << LogLines().join('\n').toStdString();
    }
}

// A reporter killed after it took a waiting dump (here while it sends it) leaves it waiting, and its
// report with the user's comments lies beside it: the next reporter removes that report and takes the
// dump up after its own.
TEST_F(CrashReporterProgramTest, AWaitingDumpWhoseRunWasKilledIsTakenUpByTheNextReporter)
{
    StoreBehavior(kAlways);
    // The dump waits behind a running reporter (the test holds its lock).
    const QString lockPath = QString::fromStdString(mFolder.File(".reporter.lock"));
    const int lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(Run(Arguments(mDumpPath)), 0) << mErrors.toStdString();
    ASSERT_TRUE(QFile::exists(mDumpPath + ".waiting"));
    ::close(lock);

    // The next reporter sends its own dump, then takes the waiting one, whose upload stalls: killed.
    {
        const QString own = MakeFile(QString::fromStdString(mFolder.File("0b5e7a11.dmp")));
        travok::testing::FtpScriptPeer stalling(
            R"({"STOR /0b5e7a11.dmp": [["150 Go", {"receive": true}, "226 Done"]],
                "STOR /0b5e7a11.dmp.xml": [["150 Go", {"receive": true}, "226 Done"]],
                "STOR /4f1c2d9e.dmp": [["150 Go"]]})");
        StoreUploadAccount(stalling.Port());
        QProcess program;
        Start(program, Arguments(own), {});
        for (int waited = 0; waited < 2000 && !QFile::exists(mDumpPath + ".xml"); ++waited)
            program.waitForFinished(10);
        ASSERT_TRUE(QFile::exists(mDumpPath + ".xml")) << "the waiting dump's run did not begin";
        program.kill();
        program.waitForFinished();
        EXPECT_FALSE(QFile::exists(own)) << LogLines().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(QFile::exists(mDumpPath + ".waiting")) << "the killed run dropped the dump from the queue";

    const auto server = StartUploadServer();
    const QString next = MakeFile(QString::fromStdString(mFolder.File("77aa0c3e.dmp")));
    EXPECT_EQ(Run(Arguments(next)), 0) << mErrors.toStdString();
    for (const QString& path : {next, mDumpPath}) {
        EXPECT_EQ(Uploaded(QFileInfo(path).fileName()), DumpBytes()) << path.toStdString();
        EXPECT_TRUE(Uploaded(QFileInfo(path).fileName() + ".xml").startsWith("<AdditionalInfo"))
            << path.toStdString();
        for (const char* left : {"", ".xml", ".waiting"})
            EXPECT_FALSE(QFile::exists(path + left)) << path.toStdString() << left;
    }
    EXPECT_TRUE(
        LogLines().last().contains("\"4f1c2d9e.dmp\", behaviour \"Always\": sent the dump and its report"))
        << LogLines().join('\n').toStdString();
}

// In a crash loop the window says how many more crashes wait, and its Cancel (Escape) ends the run:
// the others keep waiting for the next crash, none is deleted, and no next window shows.
TEST_F(CrashReporterProgramTest, CancelLeavesTheOtherDumpsWaitingForTheNextCrash)
{
    travok::testing::XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    StoreBehavior(kAskUser);
    std::vector<QString> waiting;
    for (const char* name : {"0b5e7a11.dmp", "77aa0c3e.dmp"}) {
        waiting.push_back(MakeFile(QString::fromStdString(mFolder.File(name))));
        QFile mark(waiting.back() + ".waiting");
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write("Travok_Helper\n1502809\n04 update 6 Build 1502809");
    }
    QProcess program;
    Variables environment = kHeadless;
    environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
    Start(program, Arguments(mDumpPath), environment);
    ASSERT_TRUE(server.WaitForAShownWindow(30));
    // Until the window is active, Qt leaves its shortcuts alone: the key is pressed again meanwhile.
    const int kEscape = 9;
    for (int pressed = 0; pressed < 40 && server.PressKeyInShownWindow(kEscape); ++pressed)
        if (program.waitForFinished(500))
            break;
    EXPECT_EQ(Finish(program), 0) << "the run did not end";
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".waiting"));
    for (const QString& dump : waiting) {
        EXPECT_TRUE(QFile::exists(dump)) << dump.toStdString();
        EXPECT_TRUE(QFile::exists(dump + ".waiting")) << dump.toStdString();
    }
    EXPECT_EQ(LogLines(),
              QStringList("[INFO] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour \"Ask user\": "
                          "the user sent nothing"));
}

// A home whose name is no UTF-8 text (without XDG variables): Qt would keep the settings and the log
// in a twin of it. The reporter reads and writes nothing there, says why, and leaves the dump.
TEST_F(CrashReporterProgramTest, AHomeWhoseNameIsNoTextIsRefusedWithoutATwin)
{
    travok::testing::TemporaryFolder base("crash-reporter-home");
    ASSERT_EQ(::mkdir((base.Path() + "/caf\xE9").c_str(), 0700), 0);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(name);
    environment.insert("BASE", QString::fromStdString(base.Path()));
    program.setProcessEnvironment(environment);
    // The home's odd byte is made by the shell: the environment Qt hands on holds text only.
    program.start("/bin/sh",
                  QStringList{"-c", "HOME=\"$(printf '%s/caf\\351' \"$BASE\")\" exec \"$@\"", "sh", mProgram}
                      + Arguments(mDumpPath));
    EXPECT_EQ(Finish(program), kExitUnusableFolders) << mErrors.toStdString();
    ExpectOneLineSaying(
        QStringLiteral("VelmoraCrashReporter: cannot run: the folder \"%1/caf\\xE9\" (HOME) has a "
                       "name that is no valid UTF-8 text")
            .arg(QString::fromStdString(base.Path())));
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_EQ(travok::testing::RawNames(base.Path()), std::vector<std::string>{"caf\xE9"});
    EXPECT_TRUE(travok::testing::RawNames(base.Path() + "/caf\xE9").empty());
}

// Qt takes a relative XDG variable as it stands, from the working folder: one whose name is no UTF-8
// text would make a twin folder there. The reporter refuses it as it refuses such a home.
TEST_F(CrashReporterProgramTest, ARelativeDataFolderWhoseNameIsNoTextIsRefusedWithoutATwin)
{
    travok::testing::TemporaryFolder working("crash-reporter-working");
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(working.Path()));
    // The variable's odd byte is made by the shell: the environment Qt hands on holds text only.
    program.start("/bin/sh",
                  QStringList{"-c", "XDG_DATA_HOME=\"$(printf 'reld\\351')\" exec \"$@\"", "sh", mProgram}
                      + Arguments(mDumpPath));
    EXPECT_EQ(Finish(program), kExitUnusableFolders) << mErrors.toStdString();
    ExpectOneLineSaying(
        QStringLiteral("VelmoraCrashReporter: cannot run: the folder \"reld\\xE9\" (XDG_DATA_HOME) "
                       "has a name that is no valid UTF-8 text"));
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_TRUE(travok::testing::RawNames(working.Path()).empty());
}

// SIGTERM while the report lies beside the dump (here during an upload to a server that never answers)
// takes the report, with the user's comments and address, away with the window.
TEST_F(CrashReporterProgramTest, SigtermTakesTheReportAway)
{
    const travok::testing::SilentX11Listener silentServer;
    ASSERT_FALSE(silentServer.Display().empty());
    StoreBehavior(kAlways);
    StoreUploadAccount(static_cast<unsigned short>(
        6000 + std::stoi(silentServer.Display().substr(silentServer.Display().rfind(':') + 1))));
    QProcess program;
    Start(program, Arguments(mDumpPath), {});
    const QString report = mDumpPath + ".xml";
    for (int waited = 0; waited < 2000 && !QFile::exists(report); ++waited)
        program.waitForFinished(10);
    ASSERT_TRUE(QFile::exists(report));
    program.terminate();
    EXPECT_EQ(Finish(program), kExitStoppedBySignal + SIGTERM) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(report));
    ExpectOneLineSaying(QStringLiteral("stopped by SIGTERM before the report was sent; the dump stays"));
}

// One reporter at a time: another's lock (held here by the test, as a running reporter holds it)
// leaves the dump waiting; the next reporter that runs sends it after its own.
TEST_F(CrashReporterProgramTest, ALaterReporterLeavesItsDumpToTheOneThatRuns)
{
    const auto server = StartUploadServer();
    StoreBehavior(kAlways);
    const QString lockPath = QString::fromStdString(mFolder.File(".reporter.lock"));
    const int lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    ASSERT_EQ(::write(lock, "4711\n", 5), 5);

    EXPECT_EQ(Run(Arguments(mDumpPath)), 0) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_TRUE(QFile::exists(mDumpPath + ".waiting"));
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), "<absent>");
    EXPECT_EQ(LogLines(),
              QStringList("[INFO] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour \"Always\": "
                          "another crash reporter runs for this user (process 4711): the dump waits "
                          "for its turn"));

    // "Never" needs no turn: its dump goes at once, and the waiting one stays waiting.
    StoreBehavior(kNever);
    const QString other = MakeFile(QString::fromStdString(mFolder.File("0b5e7a11.dmp")));
    EXPECT_EQ(Run(Arguments(other)), 0) << mErrors.toStdString();
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(mDumpPath + ".waiting"));

    ::close(lock);
    StoreBehavior(kAlways);
    const QString next = MakeFile(QString::fromStdString(mFolder.File("77aa0c3e.dmp")));
    EXPECT_EQ(Run(Arguments(next)), 0) << mErrors.toStdString();
    for (const QString& path : {mDumpPath, next}) {
        EXPECT_EQ(Uploaded(QFileInfo(path).fileName()), DumpBytes()) << path.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        EXPECT_FALSE(QFile::exists(path + ".waiting")) << path.toStdString();
    }
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[2].contains("\"77aa0c3e.dmp\", behaviour \"Always\": sent the dump and its report"))
        << log[2].toStdString();
    EXPECT_TRUE(log[3].contains("\"4f1c2d9e.dmp\", behaviour \"Always\": sent the dump and its report"))
        << log[3].toStdString();
}

// A dump path of exactly the length given, deep in root.
QString DumpPathOfLength(const std::string& root, size_t length)
{
    std::string folder = root;
    while (length - folder.size() > 201)
        folder += "/" + std::string(std::min<size_t>(150, length - folder.size() - 60), 'f');
    std::filesystem::create_directories(folder);
    return MakeFile(
        QString::fromStdString(folder + "/" + std::string(length - folder.size() - 5, 'd') + ".dmp"));
}

// A dump whose path leaves no room for the files beside it (its report, its waiting mark) could never
// be sent: it is refused at once, and stays.
TEST_F(CrashReporterProgramTest, ADumpPathWithoutRoomBesideItIsRefused)
{
    const QString dump = DumpPathOfLength(mFolder.Path(), kLongestDumpPath + 1);
    ASSERT_EQ(size_t(QFile::encodeName(dump).size()), kLongestDumpPath + 1);
    StoreBehavior(kAlways);
    EXPECT_EQ(Run(Arguments(dump)), kExitRefusedDump) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(dump));
    ExpectOneLineSaying(QStringLiteral("its path leaves no room for the report and marks beside it"));
}

// The longest dump path taken waits for its turn behind a running reporter, and is sent in it.
TEST_F(CrashReporterProgramTest, TheLongestDumpPathWaitsForItsTurnAndIsSent)
{
    const auto server = StartUploadServer();
    StoreBehavior(kAlways);
    const QString dump = DumpPathOfLength(mFolder.Path(), kLongestDumpPath);
    const QString folder = QFileInfo(dump).path();
    const int lock =
        ::open(QFile::encodeName(folder + "/.reporter.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    EXPECT_EQ(Run(Arguments(dump)), 0) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(dump + ".waiting"));

    ::close(lock);
    const QString next = MakeFile(folder + "/77aa0c3e.dmp");
    EXPECT_EQ(Run(Arguments(next)), 0) << mErrors.toStdString();
    for (const QString& path : {dump, next}) {
        EXPECT_EQ(Uploaded(QFileInfo(path).fileName()), DumpBytes()) << path.size();
        EXPECT_FALSE(QFile::exists(path)) << path.size();
        EXPECT_FALSE(QFile::exists(path + ".waiting")) << path.size();
    }
}

// A dump that cannot be marked as waiting (a full disk) while another reporter runs is not said to
// wait: the outcome says it cannot, and why.
TEST_F(CrashReporterProgramTest, ADumpThatCannotWaitForItsTurnIsNamed)
{
    StoreBehavior(kAlways);
    travok::testing::RunOnSmallFileSystem(64 * 1024, [&](const std::string& disk) {
        const QString dump = MakeFile(QString::fromStdString(disk + "/4f1c2d9e.dmp"));
        const int lock = ::open((disk + "/.reporter.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        QFile filler(QString::fromStdString(disk + "/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'x')) > 0) {
        }
        filler.close();

        EXPECT_EQ(Run(Arguments(dump)), kExitCannotWait) << mErrors.toStdString();
        EXPECT_TRUE(QFile::exists(dump));
        EXPECT_FALSE(QFile::exists(dump + ".waiting"));
        ExpectOneLineSaying(
            QStringLiteral("the dump cannot wait for its turn: its mark could not be written ("));
        ::close(lock);
    });
}

// The kit library comes from the program's own folder only, opened by its bytes. A path made of text
// would name another folder, where anybody may have planted a library of that name: for a folder whose
// name is no UTF-8 text ("a\xE9"), the folder above (the path cut at that byte); for a name of
// decomposed letters ("e" and a combining accent), its composed twin beside it.
struct KitFolderCase {
    const char* name;
    const char* folder;         // the program's, in a temporary folder
    const char* plantedFolder;  // where the planted library lies, "" for the temporary folder itself
};

void PrintTo(const KitFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterKitFolderTest : public CrashReporterProgramTest,
                                   public ::testing::WithParamInterface<KitFolderCase> {};

TEST_P(CrashReporterKitFolderTest, LoadsTheKitFromItsOwnFolderWhateverItsName)
{
    const KitFolderCase& c = GetParam();
    travok::testing::TemporaryFolder above("crash-reporter-planted");
    const std::string folder = above.File(c.folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string program = folder + "/VelmoraCrashReporter";
    ASSERT_EQ(
        ::symlink(TRAVOK_BINARY_DIR "/bin/libipworks.so.20.0", (folder + "/libipworks.so.20.0").c_str()), 0);
    std::filesystem::copy_file(TRAVOK_BINARY_DIR "/bin/VelmoraCrashReporter", program);
    const std::string planted = *c.plantedFolder ? above.File(c.plantedFolder) : above.Path();
    std::filesystem::create_directories(planted);
    ASSERT_EQ(::symlink(TRAVOK_BINARY_DIR "/bin/libtravok_planted_library.so",
                        (planted + "/libipworks.so.20.0").c_str()),
              0);
    // Started through a link with a plain name: the program finds its folder from its executable.
    ASSERT_EQ(::symlink(program.c_str(), above.File("reporter").c_str()), 0);
    mProgram = QString::fromStdString(above.File("reporter"));
    const QString plantedMark = QString::fromStdString(above.File("planted-library-ran"));

    travok::testing::FtpTestServerOptions options;
    options.home = mHome.Path();
    travok::testing::FtpTestServer server(options);
    StoreBehavior(kAlways);
    StoreUploadAccount(server.Port());
    EXPECT_EQ(Run(Arguments(mDumpPath), {{"TRAVOK_PLANTED_LIBRARY_MARK", plantedMark}}), 0)
        << mErrors.toStdString();
    EXPECT_FALSE(QFile::exists(plantedMark)) << "the planted library was loaded";
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), DumpBytes());
}

INSTANTIATE_TEST_SUITE_P(Folders, CrashReporterKitFolderTest,
                         ::testing::Values(KitFolderCase{"NoUtf8Text", "a\xE9", ""},
                                           KitFolderCase{"DecomposedLetters", "e\xCC\x81", "\xC3\xA9"}),
                         [](const ::testing::TestParamInfo<KitFolderCase>& info) { return info.param.name; });

// The program copied without the kit: the failure names the program's folder as the user knows it (its
// odd bytes escaped), not the descriptor it was reached through.
struct AloneFolderCase {
    const char* name;
    const char* folder;       // the program's, in a temporary folder
    const char* shownFolder;  // how the failure names it
};

void PrintTo(const AloneFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterWithoutKitTest : public CrashReporterProgramTest,
                                    public ::testing::WithParamInterface<AloneFolderCase> {};

TEST_P(CrashReporterWithoutKitTest, NamesTheProgramsFolderInTheFailure)
{
    travok::testing::TemporaryFolder above("crash-reporter-alone");
    const std::string folder = above.File(GetParam().folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::filesystem::copy_file(TRAVOK_BINARY_DIR "/bin/VelmoraCrashReporter",
                               folder + "/VelmoraCrashReporter");
    // Started through a link with a plain name: the program finds its folder from its executable.
    ASSERT_EQ(::symlink((folder + "/VelmoraCrashReporter").c_str(), above.File("reporter").c_str()), 0);
    mProgram = QString::fromStdString(above.File("reporter"));
    travok::testing::FtpTestServerOptions options;
    options.home = mHome.Path();
    travok::testing::FtpTestServer server(options);
    StoreBehavior(kAlways);
    StoreUploadAccount(server.Port());
    EXPECT_EQ(Run(Arguments(mDumpPath)), kExitUploadFailed) << mErrors.toStdString();
    const QString shown = QString::fromStdString(above.Path() + "/" + GetParam().shownFolder);
    ExpectOneLineSaying(QStringLiteral("the crash report was not sent: Failed to load IPWorks.framework: "
                                       "%1/libipworks.so.20.0: cannot open shared object file: No such file "
                                       "or directory")
                            .arg(shown));
    EXPECT_TRUE(QFile::exists(mDumpPath));
}

INSTANTIATE_TEST_SUITE_P(Folders, CrashReporterWithoutKitTest,
                         ::testing::Values(AloneFolderCase{"PlainName", "alone", "alone"},
                                           AloneFolderCase{"NoUtf8Text", "a\xE9", "a\\xE9"}),
                         [](const ::testing::TestParamInfo<AloneFolderCase>& info) {
                             return info.param.name;
                         });

// A file that is no minidump (a dump that could not be written, or anything else named so) is
// neither sent nor deleted, whatever the behaviour.
struct NoMinidumpCase {
    const char* name;
    QByteArray bytes;
    const char* reason;
};

void PrintTo(const NoMinidumpCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterNoMinidumpTest : public CrashReporterProgramTest,
                                    public ::testing::WithParamInterface<NoMinidumpCase> {};

TEST_P(CrashReporterNoMinidumpTest, RefusesTheFileWithoutSendingOrDeletingIt)
{
    const NoMinidumpCase& c = GetParam();
    const auto server = StartUploadServer();
    const QString path = MakeFile(QString::fromStdString(mFolder.File("0b5e7a11.dmp")), c.bytes);
    const QString result =
        QStringLiteral("the dump \"%1\" is no minidump (%2); nothing is sent").arg(path, c.reason);
    for (const char* behavior : {kAlways, kNever}) {
        StoreBehavior(behavior);
        EXPECT_EQ(Run(Arguments(path)), kExitNoMinidump) << behavior;
        EXPECT_TRUE(QFile::exists(path)) << behavior;
        ExpectOneLineSaying(result);
    }
    EXPECT_EQ(Uploaded("0b5e7a11.dmp"), "<absent>");
    EXPECT_FALSE(QFile::exists(path + ".xml"));
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.front().endsWith(result)) << log.front().toStdString();
}

// A dump's path and a stored behaviour come from outside: their control characters (an escape
// sequence, a bidirectional override) are shown escaped on stderr and in the log, never acted on.
TEST_F(CrashReporterProgramTest, OutsideTextIsShownEscaped)
{
    const QString folder = QString::fromStdString(mFolder.Path()) + "/b\x1b[31m\u202e";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = MakeFile(folder + "/x\x1b[31m.dmp", QByteArray());
    StoreBehavior(kAlways);
    EXPECT_EQ(Run(Arguments(path), kHeadless), kExitNoMinidump);
    const QString shownFolder = QString::fromStdString(mFolder.Path()) + "/b\\x1B[31m\\xE2\\x80\\xAE";
    ExpectOneLineSaying(QStringLiteral("the dump \"%1/x\\x1B[31m.dmp\" is no minidump").arg(shownFolder));
    QString errors = mErrors;

    travok::testing::TypeReporterSettings("ReporterBehavior=Alw\u202eays\x1b[31mX\n");
    EXPECT_EQ(Run(Arguments(mDumpPath), kHeadless), kExitNoDisplay);
    errors += mErrors;
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 3) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains("dump \"x\\x1B[31m.dmp\"")) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains("holds \"Alw\\xE2\\x80\\xAEays\\x1B[31mX\"")) << log[1].toStdString();
    for (const QString& shown : QStringList{errors, log.join('\n')}) {
        EXPECT_FALSE(shown.contains(QChar(0x1B))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QChar(0x202E))) << shown.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CrashReporterNoMinidumpTest,
                         ::testing::Values(NoMinidumpCase{"Empty", QByteArray(), "it is empty"},
                                           NoMinidumpCase{"ShorterThanAHeader", QByteArray("MDMP"),
                                                          "its 4 bytes are fewer than a minidump header"},
                                           NoMinidumpCase{"NoSignature",
                                                          QByteArray("\x7f"
                                                                     "ELF")
                                                              + QByteArray(60, '\0'),
                                                          "it does not start with the signature \"MDMP\""},
                                           // The crash handler writes the header last.
                                           NoMinidumpCase{"CutShort", QByteArray(4096, '\0'),
                                                          "its header is empty: it was cut short while it "
                                                          "was being written"}),
                         [](const ::testing::TestParamInfo<NoMinidumpCase>& info) {
                             return info.param.name;
                         });

// The report cannot be written beside the dump: the dump is sent alone, and the outcome says so and
// why, as a failure.
TEST_F(CrashReporterProgramTest, AReportThatCannotBeWrittenIsNamedInTheOutcome)
{
    travok::testing::FtpTestServerOptions options;
    options.home = mHome.Path();
    travok::testing::FtpTestServer server(options);
    StoreBehavior(kAlways);
    StoreUploadAccount(server.Port());
    // A folder stands where the report would go.
    ASSERT_TRUE(QDir().mkdir(mDumpPath + ".xml"));

    EXPECT_EQ(Run(Arguments(mDumpPath)), kExitReportNotWritten) << mErrors.toStdString();
    const QString name = QFileInfo(mDumpPath).fileName();
    EXPECT_EQ(Uploaded(name), DumpBytes());
    EXPECT_EQ(Uploaded(name + ".xml"), "<absent>");
    const QString result = QStringLiteral(
                               "sent the dump, but not its report: it could not be written (\"%1.xml\": "
                               "File exists)")
                               .arg(mDumpPath);
    ExpectOneLineSaying(result);
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().startsWith("[ERROR] ")) << log.front().toStdString();
    EXPECT_TRUE(log.front().endsWith(result)) << log.front().toStdString();
}

TEST_F(CrashReporterProgramTest, OnAFullDiskTheReportIsMissingAndTheOutcomeSaysWhy)
{
    travok::testing::FtpTestServerOptions options;
    options.home = mHome.Path();
    travok::testing::FtpTestServer server(options);
    StoreBehavior(kAlways);
    StoreUploadAccount(server.Port());
    travok::testing::RunOnSmallFileSystem(64 * 1024, [&](const std::string& disk) {
        const QString dump = MakeFile(QString::fromStdString(disk + "/4f1c2d9e.dmp"));
        QFile filler(QString::fromStdString(disk + "/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'x')) > 0) {
        }
        filler.close();

        EXPECT_EQ(Run(Arguments(dump)), kExitReportNotWritten) << mErrors.toStdString();
        EXPECT_EQ(Uploaded("4f1c2d9e.dmp"), DumpBytes());
        EXPECT_EQ(Uploaded("4f1c2d9e.dmp.xml"), "<absent>");
        EXPECT_FALSE(QFile::exists(dump + ".xml"));
        ExpectOneLineSaying(
            QStringLiteral("sent the dump, but not its report: it could not be written (\"%1.xml\": "
                           "No space left on device)")
                .arg(dump));
    });
}

// A step of the program made slow by testing/SlowCalls.cpp (see there): the first call of the kind for
// a path with that end waits that long; the note file appears once the program waits in it.
struct SlowCall {
    const char* call;
    const char* pathEnd;
    double seconds;
    QString note;
};

// The environment that preloads testing/SlowCalls.cpp into the program, making the steps slow.
Variables SlowSteps(const std::vector<SlowCall>& steps)
{
    QStringList calls, ends, seconds, notes;
    for (const SlowCall& step : steps) {
        calls << step.call;
        ends << step.pathEnd;
        seconds << QString::number(step.seconds);
        notes << step.note;
    }
    // A sanitizer's run-time must come first among the libraries, which a preloaded one changes.
    const QString asanOptions = qEnvironmentVariable("ASAN_OPTIONS");
    return {{"LD_PRELOAD", QStringLiteral(TRAVOK_BINARY_DIR "/bin/libtravok_slow_calls.so")},
            {"ASAN_OPTIONS", asanOptions + " verify_asan_link_order=0"},
            {"TRAVOK_SLOW_CALL", calls.join('|')},
            {"TRAVOK_SLOW_PATH_END", ends.join('|')},
            {"TRAVOK_SLOW_SECONDS", seconds.join('|')},
            {"TRAVOK_SLOW_NOTE", notes.join('|')}};
}

Variables SlowStep(const char* call, const char* pathEnd, int seconds, const QString& noteFile)
{
    return SlowSteps({{call, pathEnd, double(seconds), noteFile}});
}

// Waits up to twenty seconds for the file, while the program runs.
bool AppearsWhileRunning(QProcess& program, const QString& path)
{
    for (int waited = 0; waited < 2000 && !QFile::exists(path); ++waited)
        if (program.waitForFinished(10))
            break;
    return QFile::exists(path);
}

// A waiting mark as the crash handler writes it, made a while ago.
void MarkAsWaiting(const QString& dumpPath)
{
    QFile mark(dumpPath + ".waiting");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write("Travok_Helper\n1502809\n04 update 6 Build 1502809");
    mark.close();
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(mark.fileName()).constData(), times, 0), 0);
}

struct BlockedLogCase {
    const char* name;
    const char* behavior;
    int exitCode;
    const char* said;  // on stderr, by the end
};

void PrintTo(const BlockedLogCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterBlockedLogTest : public CrashReporterProgramTest,
                                    public ::testing::WithParamInterface<BlockedLogCase> {};

// The helper's log cannot be opened without blocking (a FIFO here, as a stalled network file system
// would hold it): a stop signal still ends the run within five seconds, with its outcome on stderr.
TEST_P(CrashReporterBlockedLogTest, AStopSignalEndsTheRunWithinFiveSeconds)
{
    const BlockedLogCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(HelperLogFolder()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(LogPath()).constData(), 0600), 0);
    const travok::testing::SilentX11Listener silentServer;
    ASSERT_FALSE(silentServer.Display().empty());
    StoreUploadAccount(static_cast<unsigned short>(
        6000 + std::stoi(silentServer.Display().substr(silentServer.Display().rfind(':') + 1))));
    StoreBehavior(c.behavior);
    QProcess program;
    Start(program, Arguments(mDumpPath), {});
    // "Never" has deleted the dump and writes its outcome; "Always" has written the report and sends to
    // a server that never answers. Before that the program may not even have held its stop signals back.
    const auto underway = [&] {
        return c.exitCode == 0 ? !QFile::exists(mDumpPath) : QFile::exists(mDumpPath + ".xml");
    };
    for (int waited = 0; waited < 2000 && !underway(); ++waited)
        program.waitForFinished(10);
    program.waitForFinished(500);
    program.terminate();
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(Finish(program, 5000), c.exitCode) << mErrors.toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_TRUE(mErrors.contains(c.said)) << mErrors.toStdString();
    EXPECT_EQ(QFile::exists(mDumpPath), c.exitCode != 0);
    EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
}

INSTANTIATE_TEST_SUITE_P(
    Behaviors, CrashReporterBlockedLogTest,
    ::testing::Values(BlockedLogCase{"Never", kNever, 0, "deleted the dump"},
                      BlockedLogCase{"Always", kAlways, kExitStoppedBySignal + SIGTERM,
                                     "stopped by SIGTERM before the report was sent; the dump stays"}),
    [](const ::testing::TestParamInfo<BlockedLogCase>& info) { return info.param.name; });

struct SlowLogCase {
    const char* name;
    const char* behavior;
    int exitCode;
    const char* said;  // on stderr, as the log did not take it in time
};

void PrintTo(const SlowLogCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterSlowLogTest : public CrashReporterProgramTest,
                                 public ::testing::WithParamInterface<SlowLogCase> {};

// The helper's log takes half a minute to open (a stalled network file system): the run does not wait
// for it. Its line goes to stderr, and the run ends by itself within a few seconds.
TEST_P(CrashReporterSlowLogTest, TheLineGoesToStderrAndTheRunEnds)
{
    const SlowLogCase& c = GetParam();
    StoreBehavior(c.behavior);
    Variables environment = kHeadless;
    for (const auto& variable : SlowStep("open", "/log.txt", 30, mFolder.File("log-waits").c_str()))
        environment.push_back(variable);
    QProcess program;
    const auto started = std::chrono::steady_clock::now();
    Start(program, Arguments(mDumpPath), environment);
    EXPECT_EQ(Finish(program, 20000), c.exitCode) << mErrors.toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(mErrors.contains(c.said)) << mErrors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, CrashReporterSlowLogTest,
                         ::testing::Values(SlowLogCase{"Outcome", kNever, 0, "deleted the dump"},
                                           SlowLogCase{"Note", "sometimes", kExitNoDisplay,
                                                       "which is none of"}),
                         [](const ::testing::TestParamInfo<SlowLogCase>& info) { return info.param.name; });

// Runs the program with its stderr a pipe that is full and that nobody reads: its exit code, or 99
// when it did not end within fifteen seconds (with STOP_WHEN_EXISTS: SIGTERM once that file exists, up
// to twenty seconds, then within five seconds).
const char kWithStderrFull[] = R"(
import os, subprocess, sys, time
read_end, write_end = os.pipe()
os.set_blocking(write_end, False)
try:
    while True:
        os.write(write_end, b"x" * 65536)
except BlockingIOError:
    pass
os.set_blocking(write_end, True)
child = subprocess.Popen(sys.argv[1:], stderr=write_end)
patience = 15
if "STOP_WHEN_EXISTS" in os.environ:
    for _ in range(2000):
        if child.poll() is not None or os.path.exists(os.environ["STOP_WHEN_EXISTS"]):
            break
        time.sleep(0.01)
    if child.poll() is None:
        child.terminate()
    patience = 5
try:
    sys.exit(child.wait(timeout=patience))
except subprocess.TimeoutExpired:
    child.kill()
    child.wait()
    sys.exit(99)
)";

// Nobody reads stderr: the run's line on it is given up on, and the run ends.
TEST_F(CrashReporterProgramTest, AStderrNobodyReadsDoesNotHoldTheRun)
{
    StoreBehavior(kAskUser);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& variable : kHeadless)
        environment.remove(variable.first);
    program.setProcessEnvironment(environment);
    program.start("/usr/bin/python3", QStringList{"-c", kWithStderrFull, mProgram} + Arguments(mDumpPath));
    EXPECT_EQ(Finish(program, 30000), kExitNoDisplay) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_TRUE(LogLines().join('\n').contains("cannot ask the user without a display"))
        << LogLines().join('\n').toStdString();
}

// SIGTERM while the upload waits for a server that never answers, and nobody reads stderr: the stop
// still ends the run within five seconds. It comes once the report is written: an instrumented program
// can take seconds to reach main, and a signal before that ends it as it ends any program.
TEST_F(CrashReporterProgramTest, AStderrNobodyReadsDoesNotHoldAStop)
{
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    StoreUploadAccount(ntohs(address.sin_port));
    StoreBehavior(kAlways);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STOP_WHEN_EXISTS", mDumpPath + ".xml");
    program.setProcessEnvironment(environment);
    program.start("/usr/bin/python3", QStringList{"-c", kWithStderrFull, mProgram} + Arguments(mDumpPath));
    EXPECT_EQ(Finish(program, 30000), kExitStoppedBySignal + SIGTERM) << mErrors.toStdString();
    ::close(silent);
    EXPECT_TRUE(QFile::exists(mDumpPath));
}

// The lock file is replaced between its open and its lock (another reporter removed and made it anew):
// a lock on the file that is gone keeps nobody out, so the run takes the new one, and waits.
TEST_F(CrashReporterProgramTest, ALockOnAReplacedLockFileIsNoTurn)
{
    const auto server = StartUploadServer();
    StoreBehavior(kAlways);
    const QByteArray lockPath = QFile::encodeName(QString::fromStdString(mFolder.File(".reporter.lock")));
    const QString note = QString::fromStdString(mFolder.File("lock-opened"));
    QProcess program;
    Start(program, Arguments(mDumpPath), SlowStep("opened", "/.reporter.lock", 3, note));
    ASSERT_TRUE(AppearsWhileRunning(program, note)) << mErrors.toStdString();
    ASSERT_EQ(::unlink(lockPath.constData()), 0);
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    ASSERT_EQ(::write(lock, "4711\n", 5), 5);
    EXPECT_EQ(Finish(program), 0) << mErrors.toStdString();
    ::close(lock);
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), "<absent>");
    EXPECT_TRUE(LogLines().join('\n').contains("another crash reporter runs for this user (process 4711)"))
        << LogLines().join('\n').toStdString();
}

// SIGTERM after "Never" deleted the dump, while the deletion still returns: the outcome says that the
// dump was deleted, and the mark goes with it.
TEST_F(CrashReporterProgramTest, AStopAfterTheDumpWasDeletedSaysSo)
{
    StoreBehavior(kNever);
    MarkAsWaiting(mDumpPath);
    const QString note = QString::fromStdString(mFolder.File("deleted"));
    QProcess program;
    Start(program, Arguments(mDumpPath), SlowStep("unlinked", "4f1c2d9e.dmp", 30, note));
    ASSERT_TRUE(AppearsWhileRunning(program, note)) << mErrors.toStdString();
    program.terminate();
    EXPECT_EQ(Finish(program, 10000), 0) << mErrors.toStdString();
    EXPECT_FALSE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".waiting"));
    EXPECT_TRUE(LogLines().join('\n').contains("deleted the dump; stopped by SIGTERM as the run ended"))
        << LogLines().join('\n').toStdString() << mErrors.toStdString();
}

struct EndingStopCase {
    const char* name;
    std::vector<SlowCall> steps;  // the first one holds the run when the signal comes
};

void PrintTo(const EndingStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterEndingStopTest : public CrashReporterProgramTest,
                                    public ::testing::WithParamInterface<EndingStopCase> {};

// SIGTERM after "Never" told that it deleted the dump, while the run writes that line or while the
// process runs its exit handlers (instrumented, the leak check takes seconds there): the process ends
// with the outcome's code, promptly, without waiting for the handlers.
TEST_P(CrashReporterEndingStopTest, EndsWithTheOutcomesCode)
{
    const EndingStopCase& c = GetParam();
    StoreBehavior(kNever);
    std::vector<SlowCall> steps = c.steps;
    for (SlowCall& step : steps)
        step.note = QString::fromStdString(mFolder.File(std::string("note-") + step.call));
    QProcess program;
    Start(program, Arguments(mDumpPath), SlowSteps(steps));
    ASSERT_TRUE(AppearsWhileRunning(program, steps.front().note)) << mErrors.toStdString();
    program.terminate();
    EXPECT_EQ(Finish(program, 10000), 0) << mErrors.toStdString();
    EXPECT_FALSE(QFile::exists(mDumpPath));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CrashReporterEndingStopTest,
    ::testing::Values(EndingStopCase{"WhileItsLineIsWritten",
                                     {{"open", "/log.txt", 0.6, {}},
                                      {"end", "/VelmoraCrashReporter", 30, {}}}},
                      EndingStopCase{"WhileTheProcessEnds", {{"end", "/VelmoraCrashReporter", 2, {}}}}),
    [](const ::testing::TestParamInfo<EndingStopCase>& info) { return info.param.name; });

// "Never" and a stop signal at once: the outcome tells what became of the dump, whichever of the two
// threads comes first. The helper's log takes long to open here, so that the process lives on while the
// stop's line waits for it (and goes to stderr then).
struct NeverStopCase {
    const char* name;
    SlowCall held;  // where the run waits when the signal comes
    int exitCode;
    bool deleted;
    const char* said;
};

void PrintTo(const NeverStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterNeverStopTest : public CrashReporterProgramTest,
                                   public ::testing::WithParamInterface<NeverStopCase> {};

TEST_P(CrashReporterNeverStopTest, TheOutcomeTellsWhatBecameOfTheDump)
{
    const NeverStopCase& c = GetParam();
    StoreBehavior(kNever);
    MarkAsWaiting(mDumpPath);
    SlowCall held = c.held;
    held.note = QString::fromStdString(mFolder.File("held"));
    QProcess program;
    Start(program, Arguments(mDumpPath), SlowSteps({held, {"open", "/log.txt", 30, QString()}}));
    ASSERT_TRUE(AppearsWhileRunning(program, held.note)) << mErrors.toStdString();
    program.terminate();
    EXPECT_EQ(Finish(program, 10000), c.exitCode) << mErrors.toStdString();
    EXPECT_EQ(QFile::exists(mDumpPath), !c.deleted);
    EXPECT_EQ(QFile::exists(mDumpPath + ".waiting"), !c.deleted);
    ExpectOneLineSaying(QString::fromLatin1(c.said));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CrashReporterNeverStopTest,
    ::testing::Values(NeverStopCase{"BeforeTheBehaviourIsRead",
                                    {"open", "/VelmoraCrashReporter.conf", 0.5, QString()},
                                    kExitStoppedBySignal + SIGTERM,
                                    false,
                                    "stopped by SIGTERM before the report was sent; the dump stays"},
                      NeverStopCase{"WhileTheDumpIsDeleted",
                                    {"unlink", "/4f1c2d9e.dmp", 0.5, QString()},
                                    0,
                                    true,
                                    "deleted the dump; stopped by SIGTERM as the run ended"}),
    [](const ::testing::TestParamInfo<NeverStopCase>& info) { return info.param.name; });

// Where a run is when a stop signal comes.
enum class RunState {
    Marking,                 // its dump's waiting mark is being made
    Deleting,                // "Never" has deleted the dump
    Sending,                 // "Always" sends the dump
    Asking,                  // the window shows
    SendingWhatTheUserSent,  // the window sends the dump and the user's report
    Sent,                    // the dump was sent, the run ends
    HandingOn,               // the run becomes the next one, for a dump that waits
};

const char* NameOf(RunState state)
{
    switch (state) {
    case RunState::Marking:
        return "Marking";
    case RunState::Deleting:
        return "Deleting";
    case RunState::Sending:
        return "Sending";
    case RunState::Asking:
        return "Asking";
    case RunState::SendingWhatTheUserSent:
        return "SendingWhatTheUserSent";
    case RunState::Sent:
        return "Sent";
    case RunState::HandingOn:
        return "HandingOn";
    }
    return "?";
}

// An FTP server that takes the log-on and never the dump: an upload to it waits.
const char kStallingServer[] = R"({"STOR /4f1c2d9e.dmp": [["150 Go"]]})";
// X key codes and modifiers.
const int kEscapeKey = 9;
const int kSKey = 39;
const int kAltModifier = 8;

// The program brought to a state of its run, with the peers it needs there.
class CrashReporterRunStateTest : public CrashReporterProgramTest {
protected:
    // Starts the program and waits until its run is in the state; false when it did not get there.
    bool Reach(RunState state, QProcess& program)
    {
        const QString note = QString::fromStdString(mFolder.File("there"));
        switch (state) {
        case RunState::Marking:
            StoreBehavior(kAlways);
            Start(program, Arguments(mDumpPath), SlowStep("rename", ".waiting.new", 30, note));
            return AppearsWhileRunning(program, note);
        case RunState::Deleting:
            StoreBehavior(kNever);
            MarkAsWaiting(mDumpPath);
            Start(program, Arguments(mDumpPath), SlowStep("unlinked", "/4f1c2d9e.dmp", 30, note));
            return AppearsWhileRunning(program, note);
        case RunState::Sending:
            StoreBehavior(kAlways);
            mStallingServer = std::make_unique<travok::testing::FtpScriptPeer>(kStallingServer);
            StoreUploadAccount(mStallingServer->Port());
            Start(program, Arguments(mDumpPath), {});
            return AppearsWhileRunning(program, mDumpPath + ".xml");
        case RunState::Asking:
            return ShowWindow(program);
        case RunState::SendingWhatTheUserSent:
            mStallingServer = std::make_unique<travok::testing::FtpScriptPeer>(kStallingServer);
            StoreUploadAccount(mStallingServer->Port());
            return ShowWindow(program)
                   && PressUntilItAppears(program, kSKey, kAltModifier, mDumpPath + ".xml");
        case RunState::Sent:
            StoreBehavior(kAlways);
            mServer = StartUploadServer();
            Start(program, Arguments(mDumpPath), SlowStep("unlink", ".dmp.xml", 30, note));
            return AppearsWhileRunning(program, note);
        case RunState::HandingOn:
            StoreBehavior(kAlways);
            mServer = StartUploadServer();
            MarkAsWaiting(MakeFile(WaitingDump()));
            Start(program, Arguments(mDumpPath), SlowStep("execv", "/proc/self/exe", 1, note));
            return AppearsWhileRunning(program, note);
        }
        return false;
    }

    // "Ask user" on an X server of its own, until the window shows.
    bool ShowWindow(QProcess& program)
    {
        mDisplay = std::make_unique<travok::testing::XvfbServer>();
        if (mDisplay->Display().empty())
            return false;
        StoreBehavior(kAskUser);
        Variables environment = kHeadless;
        environment.emplace_back("DISPLAY", QString::fromStdString(mDisplay->Display()));
        Start(program, Arguments(mDumpPath), environment);
        return mDisplay->WaitForAShownWindow(30);
    }

    // Presses the key in the window again and again (until the window is active, Qt leaves its shortcuts
    // alone) while it shows, until the file appears; false when it did not.
    bool PressUntilItAppears(QProcess& program, int key, int modifiers, const QString& path)
    {
        for (int pressed = 0; pressed < 80 && !QFile::exists(path); ++pressed)
            if (!mDisplay->PressKeyInShownWindow(key, modifiers) || program.waitForFinished(250))
                break;
        return QFile::exists(path);
    }

    QString WaitingDump() const { return QString::fromStdString(mFolder.File("0b5e7a11.dmp")); }

    std::unique_ptr<travok::testing::XvfbServer> mDisplay;
    std::unique_ptr<travok::testing::FtpScriptPeer> mStallingServer;
    std::unique_ptr<travok::testing::FtpTestServer> mServer;
};

class CrashReporterStopStateTest : public CrashReporterRunStateTest,
                                   public ::testing::WithParamInterface<std::tuple<RunState, int>> {};

// SIGHUP (the terminal that ran it closing, a logout) and SIGQUIT (Ctrl+\) stop the run in every state
// as SIGTERM does: within five seconds, with an outcome line that tells what became of the dump, and
// without the report, which holds the user's comments and address. (A window whose X server was
// stopped: AStopSignalEndsTheWindowWhileItsXServerIsStopped.)
TEST_P(CrashReporterStopStateTest, EndsTheRunWithItsOutcome)
{
    const auto [state, signal] = GetParam();
    QProcess program;
    ASSERT_TRUE(Reach(state, program)) << NameOf(state) << " not reached: " << mErrors.toStdString();
    ::kill(pid_t(program.processId()), signal);
    const QString name = signal == SIGHUP ? QStringLiteral("SIGHUP") : QStringLiteral("SIGQUIT");
    const bool ended = state == RunState::Deleting || state == RunState::Sent;
    const QString said = state == RunState::Deleting
                             ? QStringLiteral("deleted the dump; stopped by %1 as the run ended")
                         : state == RunState::Sent
                             ? QStringLiteral("sent the dump; stopped by %1 as the run ended")
                             : QStringLiteral("stopped by %1 before the report was sent; the dump stays");
    EXPECT_EQ(Finish(program, 10000), ended ? 0 : kExitStoppedBySignal + signal) << mErrors.toStdString();
    EXPECT_TRUE(LogLines().join('\n').contains(said.arg(name))) << LogLines().join('\n').toStdString();
    const QString dump = state == RunState::HandingOn ? WaitingDump() : mDumpPath;
    EXPECT_EQ(QFile::exists(dump), !ended);
    EXPECT_EQ(QFile::exists(dump + ".waiting"), !ended && state != RunState::Marking);
    EXPECT_FALSE(QFile::exists(dump + ".xml"));
}

INSTANTIATE_TEST_SUITE_P(States, CrashReporterStopStateTest,
                         ::testing::Combine(::testing::Values(RunState::Marking, RunState::Deleting,
                                                              RunState::Sending, RunState::Asking,
                                                              RunState::SendingWhatTheUserSent,
                                                              RunState::Sent, RunState::HandingOn),
                                            ::testing::Values(SIGHUP, SIGQUIT)),
                         [](const ::testing::TestParamInfo<std::tuple<RunState, int>>& info) {
                             return std::string(NameOf(std::get<0>(info.param)))
                                    + (std::get<1>(info.param) == SIGHUP ? "_SIGHUP" : "_SIGQUIT");
                         });

// Escape (Cancel) while the upload the user started runs: the upload stops, and the outcome says so and
// what stays, rather than that the user sent nothing.
TEST_F(CrashReporterRunStateTest, EscapeDuringTheUploadTheUserStartedSaysTheUserStoppedIt)
{
    QProcess program;
    ASSERT_TRUE(Reach(RunState::SendingWhatTheUserSent, program)) << mErrors.toStdString();
    for (int pressed = 0; pressed < 40 && mDisplay->PressKeyInShownWindow(kEscapeKey); ++pressed)
        if (program.waitForFinished(500))
            break;
    EXPECT_EQ(Finish(program), 0) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".xml"));
    EXPECT_EQ(
        LogLines().join('\n').toStdString(),
        "[INFO] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour \"Ask user\": the user stopped the "
        "upload; the dump stays, and the server may hold part of it");
}

// A run that finds no display leaves its dump waiting, as it leaves the others (a crash loop at a
// display that does not answer): the next reporter that runs takes it up.
TEST_F(CrashReporterProgramTest, ADumpWhoseRunFoundNoDisplayWaitsForTheNextReporter)
{
    const auto server = StartUploadServer();
    StoreBehavior(kAskUser);
    MarkAsWaiting(mDumpPath);
    EXPECT_EQ(Run(Arguments(mDumpPath), kHeadless), kExitNoDisplay) << mErrors.toStdString();
    EXPECT_TRUE(QFile::exists(mDumpPath + ".waiting")) << "the dump no longer waits";

    StoreBehavior(kAlways);
    const QString next = MakeFile(QString::fromStdString(mFolder.File("77aa0c3e.dmp")));
    EXPECT_EQ(Run(Arguments(next)), 0) << mErrors.toStdString();
    for (const QString& path : {next, mDumpPath}) {
        EXPECT_EQ(Uploaded(QFileInfo(path).fileName()), DumpBytes()) << path.toStdString();
        for (const char* left : {"", ".xml", ".waiting"})
            EXPECT_FALSE(QFile::exists(path + left)) << path.toStdString() << left;
    }
}

// Runs the program (the first argument, with the arguments after it) with its standard output and error
// on a pipe whose reader has gone (TRAVOK_OUTPUTS=gone), on a full pipe that nobody reads ("full"), or
// with descriptors 0, 1 and 2 closed ("closed"), as launchers leave them; SIGPIPE at its default action.
const char kWithOutputs[] = R"(
import os, signal, sys
outputs = os.environ["TRAVOK_OUTPUTS"]
if outputs in ("gone", "full"):
    read_end, write_end = os.pipe()
    if outputs == "gone":
        os.close(read_end)
    else:
        os.set_inheritable(read_end, True)  # held by the program, never read
        os.set_blocking(write_end, False)
        try:
            while True:
                os.write(write_end, b"x" * 65536)
        except BlockingIOError:
            pass
        os.set_blocking(write_end, True)
    for descriptor in (1, 2):
        os.dup2(write_end, descriptor)
    os.close(write_end)
else:
    for descriptor in (0, 1, 2):
        os.close(descriptor)
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])
)";

void StartWithOutputs(QProcess& program, const QString& outputs, const QStringList& command,
                      QProcessEnvironment environment)
{
    environment.insert("TRAVOK_OUTPUTS", outputs);
    program.setProcessEnvironment(environment);
    program.start("/usr/bin/python3", QStringList{"-c", kWithOutputs} + command);
}

struct GoneOutputCase {
    const char* name;
    const char* behavior;
    int exitCode;
    bool waits;  // the dump's mark stays
    const char* result;
};

void PrintTo(const GoneOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterGoneOutputTest : public CrashReporterProgramTest,
                                    public ::testing::WithParamInterface<GoneOutputCase> {};

// Standard output and error lead to a pipe whose reader has gone (a launcher that ended, a restarted
// journal): the line on them is given up, the outcome is in the log, and the dump's mark goes only
// once the outcome was told.
TEST_P(CrashReporterGoneOutputTest, TheOutcomeIsLoggedAndTheRunEnds)
{
    const GoneOutputCase& c = GetParam();
    StoreBehavior(c.behavior);
    StoreUploadAccount(travok::testing::ClosedLoopbackPort());
    MarkAsWaiting(mDumpPath);
    QProcess program;
    StartWithOutputs(program, "gone", QStringList{mProgram} + Arguments(mDumpPath), Environment(kHeadless));
    EXPECT_EQ(Finish(program), c.exitCode);
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_EQ(QFile::exists(mDumpPath + ".waiting"), c.waits);
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().contains(QString::fromLatin1(c.result))) << log.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Behaviors, CrashReporterGoneOutputTest,
    ::testing::Values(GoneOutputCase{"AlwaysWithoutAServer", kAlways, kExitUploadFailed, false,
                                     "the crash report was not sent: Connection refused"},
                      GoneOutputCase{"AskUserWithoutADisplay", kAskUser, kExitNoDisplay, true,
                                     "cannot ask the user without a display (neither DISPLAY nor "
                                     "WAYLAND_DISPLAY is set); the dump stays"}),
    [](const ::testing::TestParamInfo<GoneOutputCase>& info) { return info.param.name; });

struct UntoldOutcomeCase {
    const char* name;
    const char* behavior;
    const char* outputs;  // as StartWithOutputs takes them
    int exitCode;
    bool dumpStays;
    bool waits;  // the dump's mark stays
};

void PrintTo(const UntoldOutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterUntoldOutcomeTest : public CrashReporterProgramTest,
                                       public ::testing::WithParamInterface<UntoldOutcomeCase> {};

// Neither the log (its folder read-only) nor stderr (closed, or its reader gone) takes the outcome: a dump
// that stays keeps its mark, so that the next reporter takes it up and tells; one that was deleted waits
// for nothing.
TEST_P(CrashReporterUntoldOutcomeTest, TheDumpWaitsUntilAnOutcomeIsTold)
{
    const UntoldOutcomeCase& c = GetParam();
    StoreBehavior(c.behavior);
    StoreUploadAccount(travok::testing::ClosedLoopbackPort());
    MarkAsWaiting(mDumpPath);
    ASSERT_TRUE(QDir().mkpath(HelperLogFolder()));
    travok::testing::RunWithReadOnlyMount(HelperLogFolder().toStdString(), [&] {
        QProcess program;
        StartWithOutputs(program, c.outputs, QStringList{mProgram} + Arguments(mDumpPath),
                         Environment(kHeadless));
        EXPECT_EQ(Finish(program), c.exitCode);
    });
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_EQ(QFile::exists(mDumpPath), c.dumpStays);
    EXPECT_EQ(QFile::exists(mDumpPath + ".waiting"), c.waits);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CrashReporterUntoldOutcomeTest,
    ::testing::Values(
        UntoldOutcomeCase{"FailedUploadStderrGone", kAlways, "gone", kExitUploadFailed, true, true},
        UntoldOutcomeCase{"FailedUploadStderrClosed", kAlways, "closed", kExitUploadFailed, true, true},
        UntoldOutcomeCase{"DeletedStderrClosed", kNever, "closed", 0, false, false}),
    [](const ::testing::TestParamInfo<UntoldOutcomeCase>& info) { return info.param.name; });

// The log links to stderr (log.txt -> /dev/stderr), which a launcher closed: the line written there
// reaches the null device, as the one on stderr does. The outcome is told nowhere, and the dump keeps its
// mark.
TEST_F(CrashReporterProgramTest, ALogThatLeadsToAClosedStderrTellsNothing)
{
    StoreBehavior(kAlways);
    StoreUploadAccount(travok::testing::ClosedLoopbackPort());
    MarkAsWaiting(mDumpPath);
    ASSERT_TRUE(QDir().mkpath(HelperLogFolder()));
    const QString log = QDir(HelperLogFolder()).filePath(QString::fromLatin1(kHelperLogFileName));
    QFile::remove(log);
    ASSERT_TRUE(QFile::link("/dev/stderr", log));
    QProcess program;
    StartWithOutputs(program, "closed", QStringList{mProgram} + Arguments(mDumpPath), Environment(kHeadless));
    EXPECT_EQ(Finish(program), kExitUploadFailed);
    QFile::remove(log);
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_TRUE(QFile::exists(mDumpPath + ".waiting"));
}

// A dump left without its mark (the crash handler could not write it on a full disk) in a folder where
// the mark cannot be made: the outcome does not say the dump stays for a later reporter, which would
// never take it up, but that it cannot wait, and why.
TEST_F(CrashReporterProgramTest, AKeptDumpThatCannotBeMarkedIsSaidNotToWait)
{
    StoreBehavior(kAskUser);
    travok::testing::RunWithReadOnlyMount(mFolder.Path(), [&] {
        EXPECT_EQ(Run(Arguments(mDumpPath), kHeadless), kExitCannotWait) << mErrors.toStdString();
    });
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_FALSE(QFile::exists(mDumpPath + ".waiting"));
    ExpectOneLineSaying(
        QStringLiteral("cannot ask the user without a display (neither DISPLAY nor "
                       "WAYLAND_DISPLAY is set); the dump cannot wait for a later reporter: "
                       "its mark could not be written (\""));
    EXPECT_FALSE(mErrors.contains("the dump stays")) << mErrors.toStdString();
}

// Started with descriptors 0, 1 and 2 closed, the program's own descriptors would take their numbers:
// Qt's first warning on stderr would go into the pipe that ends the stop watch. SIGTERM still ends the
// window with its outcome.
TEST_F(CrashReporterProgramTest, StartedWithoutStandardDescriptorsASignalStillEndsTheWindow)
{
    travok::testing::XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
    StoreBehavior(kAskUser);
    Variables environment = kHeadless;
    environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
    environment.emplace_back("XDG_RUNTIME_DIR", QString());
    QProcess program;
    StartWithOutputs(program, "closed", QStringList{mProgram} + Arguments(mDumpPath),
                     Environment(environment));
    ASSERT_TRUE(server.WaitForAShownWindow(30));
    program.terminate();
    EXPECT_EQ(Finish(program, 10000), kExitStoppedBySignal + SIGTERM);
    EXPECT_TRUE(QFile::exists(mDumpPath));
    EXPECT_TRUE(
        LogLines().join('\n').contains("stopped by SIGTERM before the report was sent; the dump stays"))
        << LogLines().join('\n').toStdString();
}

// Standard output and error on a full pipe that nobody reads, and Qt warns at its start (XDG_RUNTIME_DIR
// unset): its warning is given up as the reporter's own lines are, the window shows, and SIGTERM ends it.
TEST_F(CrashReporterProgramTest, AFullOutputPipeNobodyReadsHoldsNeitherQtsStartNorTheWindow)
{
    travok::testing::XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
    StoreBehavior(kAskUser);
    Variables environment = kHeadless;
    environment.emplace_back("DISPLAY", QString::fromStdString(server.Display()));
    environment.emplace_back("XDG_RUNTIME_DIR", QString());
    QProcess program;
    StartWithOutputs(program, "full", QStringList{mProgram} + Arguments(mDumpPath), Environment(environment));
    ASSERT_TRUE(server.WaitForAShownWindow(20));
    program.terminate();
    EXPECT_EQ(Finish(program, 10000), kExitStoppedBySignal + SIGTERM);
    EXPECT_TRUE(QFile::exists(mDumpPath + ".waiting"));
    EXPECT_TRUE(
        LogLines().join('\n').contains("stopped by SIGTERM before the report was sent; the dump stays"))
        << LogLines().join('\n').toStdString();
}

// The environment of a run without any display, as "NAME=value" entries.
std::vector<std::string> HeadlessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& variable : kHeadless)
        environment.remove(variable.first);
    std::vector<std::string> entries;
    for (const QString& entry : environment.toStringList())
        entries.push_back(entry.toStdString());
    return entries;
}

// Standard output and error on a full pipe that the shell and the other programs of a pipeline share:
// the run's line waits for room without making the shared description non-blocking, so another writer
// of it gets no EAGAIN, and the description's flags stay as they were.
TEST_F(CrashReporterProgramTest, AnOutputSharedWithOtherWritersKeepsItsFlags)
{
    StoreBehavior(kAskUser);
    travok::testing::SharedPipeWatch watch;
    const pid_t run =
        travok::testing::StartWithOutputs({mProgram.toStdString(), "Travok_Helper", mDumpPath.toStdString(),
                                           "1502809", "04 update 6 Build 1502809"},
                                          HeadlessEnvironment(), watch.WriteEnd(), watch.WriteEnd());
    EXPECT_EQ(travok::testing::WaitForExitCode(run, std::chrono::seconds(30)), kExitNoDisplay);
    watch.Stop();
    EXPECT_FALSE(watch.SawNonBlocking());
    EXPECT_EQ(watch.FailedWrites(), 0);
    EXPECT_EQ(watch.FlagsNow(), watch.FlagsBefore());
    EXPECT_TRUE(LogLines().join('\n').contains("cannot ask the user without a display"))
        << LogLines().join('\n').toStdString();
}

// The helper's log linked to another descriptor of the reporter's than its standard ones
// (/proc/self/fd/N: its turn's lock file, a pipe of its own, or nothing) is no place for it: the run's
// line goes to stderr, with the reason, and the lock file keeps the reporter's process id alone.
TEST_F(CrashReporterProgramTest, ALogLinkedToAnotherDescriptorOfTheReporterIsRefused)
{
    StoreBehavior(kNever);
    ASSERT_TRUE(QDir().mkpath(HelperLogFolder()));
    for (int descriptor = 3; descriptor <= 6; ++descriptor) {
        const QByteArray place = "/proc/self/fd/" + QByteArray::number(descriptor);
        QFile::remove(LogPath());
        ASSERT_EQ(::symlink(place.constData(), QFile::encodeName(LogPath()).constData()), 0);
        MakeFile(mDumpPath);
        EXPECT_EQ(Run(Arguments(mDumpPath)), 0) << descriptor << mErrors.toStdString();
        EXPECT_EQ(mErrors, QStringLiteral("VelmoraCrashReporter: deleted the dump\nVelmoraCrashReporter: its "
                                          "log: none, %1 cannot be written (it is a link to the program's "
                                          "descriptor %2, which is none of its standard input, output and "
                                          "error)\n")
                               .arg(LogPath())
                               .arg(descriptor));
        QFile lock(QString::fromStdString(mFolder.File(".reporter.lock")));
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[0-9]+\n\\z"))
                        .match(QString::fromUtf8(lock.readAll()))
                        .hasMatch())
            << descriptor;
    }
}

// The helper's log as an operator's link to /dev/stderr, where stderr is a socket (a session's
// journal) or a regular file that the whole session writes: the run's line goes there, through the
// program's own stderr, and the file keeps its mode and its other programs' lines.
class CrashReporterLogOnStderrTest : public CrashReporterProgramTest {
protected:
    void SetUp() override
    {
        CrashReporterProgramTest::SetUp();
        StoreBehavior(kNever);
        QDir().mkpath(HelperLogFolder());
        ASSERT_EQ(::symlink("/dev/stderr", QFile::encodeName(LogPath()).constData()), 0);
    }

    int RunWithStderr(int inError)
    {
        const pid_t run = travok::testing::StartWithOutputs(
            {mProgram.toStdString(), "Travok_Helper", mDumpPath.toStdString(), "1502809",
             "04 update 6 Build 1502809"},
            HeadlessEnvironment(), inError, inError);
        return travok::testing::WaitForExitCode(run, std::chrono::seconds(30));
    }

    const std::string mLoggedRun = " [INFO] VelmoraCrashReporter: dump \"4f1c2d9e.dmp\", behaviour \"Never\"";
};

TEST_F(CrashReporterLogOnStderrTest, AStderrThatIsASocketTakesTheLogLine)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    EXPECT_EQ(RunWithStderr(ends[0]), 0);
    ::close(ends[0]);
    std::string said;
    travok::testing::ReadUntil(ends[1], said, std::chrono::steady_clock::now() + std::chrono::seconds(10),
                               false);
    ::close(ends[1]);
    EXPECT_NE(said.find(mLoggedRun), std::string::npos) << said;
    EXPECT_EQ(said.find("nobody reads"), std::string::npos) << said;
}

TEST_F(CrashReporterLogOnStderrTest, AStderrThatIsASharedFileKeepsItsModeAndLines)
{
    const std::string session = mFolder.File("xsession-errors");
    const std::string before = "another program's line\n";
    {
        std::ofstream file(session);
        file << before;
    }
    ASSERT_EQ(::chmod(session.c_str(), 0644), 0);
    const int error = ::open(session.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(error, 0);
    EXPECT_EQ(RunWithStderr(error), 0);
    ::close(error);
    struct stat status = {};
    ASSERT_EQ(::stat(session.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    std::ifstream file(session);
    const std::string after((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after.rfind(before, 0), 0u) << after;
    EXPECT_NE(after.find(mLoggedRun), std::string::npos) << after;
}

// The report goes while the dump is sent (another reporter's sweep, a user): the outcome does not
// claim it was sent.
TEST_F(CrashReporterProgramTest, AReportGoneBeforeItsUploadIsNotClaimedAsSent)
{
    travok::testing::FtpTestServerOptions options;
    options.home = mHome.Path();
    options.bytesPerSecond = 100000;
    travok::testing::FtpTestServer server(options);
    StoreUploadAccount(server.Port());
    StoreBehavior(kAlways);
    const QByteArray dump = DumpBytes() + QByteArray(300000, '\0');
    MakeFile(mDumpPath, dump);
    QProcess program;
    Start(program, Arguments(mDumpPath), {});
    ASSERT_TRUE(AppearsWhileRunning(program, mDumpPath + ".xml")) << mErrors.toStdString();
    ASSERT_TRUE(QFile::remove(mDumpPath + ".xml"));
    EXPECT_EQ(Finish(program), kExitReportNotWritten) << mErrors.toStdString();
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), dump);
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName() + ".xml"), "<absent>");
    EXPECT_TRUE(LogLines().join('\n').contains("sent the dump, but not its report"))
        << LogLines().join('\n').toStdString();
}

// A program name with a line break: the mark the waiting reporter writes still holds three lines.
TEST_F(CrashReporterProgramTest, AWaitingMarkKeepsItsLinesWhateverTheProgramName)
{
    StoreBehavior(kAlways);
    const QString lockPath = QString::fromStdString(mFolder.File(".reporter.lock"));
    const int lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    QStringList arguments = Arguments(mDumpPath);
    arguments[0] = "Travok\nHelper";
    EXPECT_EQ(Run(arguments), 0) << mErrors.toStdString();
    ::close(lock);
    QFile mark(mDumpPath + ".waiting");
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    EXPECT_EQ(mark.readAll(), QByteArray("Travok?Helper\n1502809\n04 update 6 Build 1502809"));
}

struct LateStopCase {
    const char* name;
    int handOnSeconds;  // how long the start of the next run takes
    int exitCode;
};

void PrintTo(const LateStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterLateStopTest : public CrashReporterProgramTest,
                                  public ::testing::WithParamInterface<LateStopCase> {};

// SIGTERM after the run told its outcome, while it hands its turn on to a waiting dump: nothing more is
// sent. A next run that starts soon ends at once with the signal; one that does not start within the
// stop's time is not waited for. The waiting dump keeps waiting.
TEST_P(CrashReporterLateStopTest, NothingIsHandedOnAfterAStopSignal)
{
    const LateStopCase& c = GetParam();
    const auto server = StartUploadServer();
    StoreBehavior(kAlways);
    const QString waiting = MakeFile(QString::fromStdString(mFolder.File("0b5e7a11.dmp")));
    MarkAsWaiting(waiting);
    const QString note = QString::fromStdString(mFolder.File("handing-on"));
    QProcess program;
    Start(program, Arguments(mDumpPath), SlowStep("execv", "/proc/self/exe", c.handOnSeconds, note));
    ASSERT_TRUE(AppearsWhileRunning(program, note)) << mErrors.toStdString();
    program.terminate();
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(Finish(program, 10000), c.exitCode) << mErrors.toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), DumpBytes());
    EXPECT_EQ(Uploaded("0b5e7a11.dmp"), "<absent>");
    EXPECT_TRUE(QFile::exists(waiting));
    EXPECT_TRUE(QFile::exists(waiting + ".waiting"));
}

INSTANTIATE_TEST_SUITE_P(Starts, CrashReporterLateStopTest,
                         ::testing::Values(LateStopCase{"NextRunStartsSoon", 1,
                                                        kExitStoppedBySignal + SIGTERM},
                                           LateStopCase{"NextRunStartsLate", 30, 0}),
                         [](const ::testing::TestParamInfo<LateStopCase>& info) { return info.param.name; });

// SIGTERM after the dump was sent, while the run still ends (its report's removal is slow): the outcome
// says that it was sent, the dump and its mark go, and a mark whose dump is gone is swept.
TEST_F(CrashReporterProgramTest, AStopAfterTheDumpWasSentSaysSoAndLeavesNoMark)
{
    const auto server = StartUploadServer();
    StoreBehavior(kAlways);
    MarkAsWaiting(mDumpPath);
    const QString orphan = QString::fromStdString(mFolder.File("0b5e7a11.dmp"));
    MarkAsWaiting(orphan);
    const QString note = QString::fromStdString(mFolder.File("removing-the-report"));
    QProcess program;
    Start(program, Arguments(mDumpPath), SlowStep("unlink", ".dmp.xml", 30, note));
    ASSERT_TRUE(AppearsWhileRunning(program, note)) << mErrors.toStdString();
    program.terminate();
    EXPECT_EQ(Finish(program, 10000), 0) << mErrors.toStdString();
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), DumpBytes());
    for (const char* left : {"", ".xml", ".waiting"})
        EXPECT_FALSE(QFile::exists(mDumpPath + left)) << left;
    EXPECT_FALSE(QFile::exists(orphan + ".waiting"));
    EXPECT_TRUE(
        LogLines().value(0).contains("\"4f1c2d9e.dmp\", behaviour \"Always\": sent the dump; stopped by "
                                     "SIGTERM as the run ended"))
        << LogLines().join('\n').toStdString();
}

// Where the run is stopped or killed as it makes its dump's waiting mark: as it renames the mark written
// whole, or before it has locked the mark it made (empty yet).
struct MarkKillCase {
    const char* name;
    const char* step;
    int signal;
};

void PrintTo(const MarkKillCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterMarkKillTest : public CrashReporterProgramTest,
                                  public ::testing::WithParamInterface<MarkKillCase> {};

// A reporter stopped or killed while its dump's waiting mark is being made: the next reporter that runs
// finishes the mark left behind and sends that dump too.
TEST_P(CrashReporterMarkKillTest, TheNextReporterTakesUpTheDumpOfAKilledMarking)
{
    const MarkKillCase& c = GetParam();
    const auto server = StartUploadServer();
    StoreBehavior(kAlways);
    const QString note = QString::fromStdString(mFolder.File("marking"));
    QProcess program;
    Start(program, Arguments(mDumpPath), SlowStep(c.step, ".waiting.new", 30, note));
    ASSERT_TRUE(AppearsWhileRunning(program, note)) << mErrors.toStdString();
    ::kill(pid_t(program.processId()), c.signal);
    const int exitCode = Finish(program);
    if (c.signal == SIGTERM) {
        EXPECT_EQ(exitCode, kExitStoppedBySignal + SIGTERM);
        ExpectOneLineSaying(QStringLiteral("stopped by SIGTERM before the report was sent; the dump stays"));
    }

    const QString next = MakeFile(QString::fromStdString(mFolder.File("77aa0c3e.dmp")));
    EXPECT_EQ(Run(Arguments(next)), 0) << mErrors.toStdString();
    for (const QString& path : {next, mDumpPath}) {
        EXPECT_EQ(Uploaded(QFileInfo(path).fileName()), DumpBytes()) << path.toStdString();
        for (const char* left : {"", ".xml", ".waiting", ".waiting.new"})
            EXPECT_FALSE(QFile::exists(path + left)) << path.toStdString() << left;
    }
}

const MarkKillCase kMarkKills[] = {
    {"Stopped", "rename", SIGTERM},
    {"Killed", "rename", SIGKILL},
    {"KilledBeforeTheMarkIsLocked", "flock", SIGKILL},
};

INSTANTIATE_TEST_SUITE_P(Signals, CrashReporterMarkKillTest, ::testing::ValuesIn(kMarkKills),
                         [](const ::testing::TestParamInfo<MarkKillCase>& info) { return info.param.name; });

// A run held before its turn (stopped in a slowed step) while its dump goes: another reporter takes it
// up (its hand-on sends or deletes the dump and takes the mark away), or the user removes the dump alone.
struct GoneDumpCase {
    const char* name;
    const char* behavior;
    bool markedByTheHandler;  // else the run marks the dump itself, before it tries the lock
    SlowCall held;
    bool takenUp;  // else the dump is removed by hand, its mark left
    int exitCode;
    const char* told;  // the end of the run's log line
};

void PrintTo(const GoneDumpCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterGoneDumpTest : public CrashReporterProgramTest,
                                  public ::testing::WithParamInterface<GoneDumpCase> {};

TEST_P(CrashReporterGoneDumpTest, TheRunTellsWhatBecameOfItsDump)
{
    const GoneDumpCase& c = GetParam();
    const auto server = StartUploadServer();
    StoreBehavior(c.behavior);
    if (c.markedByTheHandler)
        MarkAsWaiting(mDumpPath);
    SlowCall held = c.held;
    held.note = QString::fromStdString(mFolder.File("held"));
    QProcess program;
    Start(program, Arguments(mDumpPath), SlowSteps({held}));
    ASSERT_TRUE(AppearsWhileRunning(program, held.note)) << mErrors.toStdString();
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGSTOP), 0);
    if (c.takenUp) {
        const QString other = MakeFile(QString::fromStdString(mFolder.File("0b5e7a11.dmp")));
        EXPECT_EQ(Run(Arguments(other)), 0) << mErrors.toStdString();
    } else {
        EXPECT_TRUE(QFile::remove(mDumpPath));
    }
    ::kill(pid_t(program.processId()), SIGCONT);
    EXPECT_EQ(Finish(program), c.exitCode) << mErrors.toStdString();
    EXPECT_EQ(ReporterLines().size(), c.exitCode == 0 ? 0 : 1) << mErrors.toStdString();
    const bool always = std::string(c.behavior) == kAlways;
    EXPECT_EQ(Uploaded(QFileInfo(mDumpPath).fileName()), c.takenUp && always ? DumpBytes() : "<absent>");
    for (const char* left : {"", ".xml", ".waiting", ".waiting.new"})
        EXPECT_FALSE(QFile::exists(mDumpPath + left)) << left;
    const QString told = QStringLiteral("\"4f1c2d9e.dmp\", behaviour \"%1\": ").arg(QLatin1String(c.behavior))
                         + QString::fromUtf8(c.told).replace(QLatin1String("%1"), mDumpPath);
    EXPECT_TRUE(LogLines().value(LogLines().size() - 1).endsWith(told))
        << LogLines().join('\n').toStdString();
}

const char kTakenUpByAnother[] =
    "another run of the crash reporter already took the dump up (it sent or "
    "deleted it, or found it gone): the dump and its mark are gone";
const SlowCall kReadingTheBehaviour = {"open", "/VelmoraCrashReporter.conf", 1, QString()};

const GoneDumpCase kGoneDumps[] = {
    {"SentByAHandOnWhileTheBehaviourIsRead", kAlways, true, kReadingTheBehaviour, true, 0, kTakenUpByAnother},
    {"DeletedByAHandOnWhileTheBehaviourIsRead", kNever, true, kReadingTheBehaviour, true, 0,
     kTakenUpByAnother},
    // Its own mark begun, not locked yet: the other reporter's sweep finishes it, and its hand-on sends
    // the dump.
    {"SentByAHandOnWhileItsOwnMarkIsBegun",
     kAlways,
     false,
     {"flock", ".waiting.new", 1, QString()},
     true,
     0,
     kTakenUpByAnother},
    {"RemovedByHandWhileTheBehaviourIsRead", kAlways, true, kReadingTheBehaviour, false, kExitRefusedDump,
     "refused the dump \"%1\": it does not exist"},
};

INSTANTIATE_TEST_SUITE_P(Ways, CrashReporterGoneDumpTest, ::testing::ValuesIn(kGoneDumps),
                         [](const ::testing::TestParamInfo<GoneDumpCase>& info) { return info.param.name; });

// What stands where a writer that is gone left its dump's mark being made ("<dump>.waiting.new"), when
// it is no mark of the reporter's: a second name of another file, a link, a FIFO, a folder.
struct OddLeftMarkCase {
    const char* name;
    // Plants the entry at the path; the victim is a file of the user's beside the dumps.
    std::function<void(const std::string& entry, const std::string& victim)> plant;
    bool sent;  // else the dump is named in the log, and everything stays
};

void PrintTo(const OddLeftMarkCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReporterOddLeftMarkTest : public CrashReporterProgramTest,
                                     public ::testing::WithParamInterface<OddLeftMarkCase> {};

// The next reporter's sweep writes into none of them: such an entry never becomes a mark. It is
// removed (not what it leads to) and the dump gets a fresh mark and is sent; a folder that holds
// something stays, and the log names the dump.
TEST_P(CrashReporterOddLeftMarkTest, TheDumpIsTakenUpAndNothingElseIsWritten)
{
    const OddLeftMarkCase& c = GetParam();
    const auto server = StartUploadServer();
    StoreBehavior(kAlways);
    const QString left = MakeFile(QString::fromStdString(mFolder.File("aaaa0c3e.dmp")));
    const std::string entry = left.toStdString() + ".waiting.new";
    const std::string victim = mFolder.File("victim");
    {
        std::ofstream file(victim);
        file << "Prog";
    }
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    c.plant(entry, victim);

    EXPECT_EQ(Run(Arguments(mDumpPath)), 0) << mErrors.toStdString();
    std::ifstream file(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), "Prog");
    struct stat status = {};
    ASSERT_EQ(::stat(victim.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_EQ(Uploaded(QFileInfo(left).fileName()), c.sent ? DumpBytes() : QByteArray("<absent>"));
    EXPECT_EQ(QFile::exists(left), !c.sent);
    EXPECT_FALSE(QFile::exists(left + ".waiting"));
    EXPECT_EQ(::lstat(entry.c_str(), &status) == 0, !c.sent);
    EXPECT_EQ(LogLines().join('\n').contains(QStringLiteral("the dump \"%1\" stays, not reported").arg(left)),
              !c.sent)
        << LogLines().join('\n').toStdString();
}

const OddLeftMarkCase kOddLeftMarks[] = {
    {"HardLinkToAnotherFile",
     [](const std::string& entry, const std::string& victim) {
         ASSERT_EQ(::link(victim.c_str(), entry.c_str()), 0);
     },
     true},
    {"SymbolicLink",
     [](const std::string& entry, const std::string& victim) {
         ASSERT_EQ(::symlink(victim.c_str(), entry.c_str()), 0);
     },
     true},
    {"Fifo",
     [](const std::string& entry, const std::string&) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }, true},
    {"EmptyFolder",
     [](const std::string& entry, const std::string&) { ASSERT_EQ(::mkdir(entry.c_str(), 0700), 0); }, true},
    {"FolderThatHoldsAFile",
     [](const std::string& entry, const std::string&) {
         ASSERT_EQ(::mkdir(entry.c_str(), 0700), 0);
         std::ofstream(entry + "/kept") << "kept";
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Entries, CrashReporterOddLeftMarkTest, ::testing::ValuesIn(kOddLeftMarks),
                         [](const ::testing::TestParamInfo<OddLeftMarkCase>& info) {
                             return info.param.name;
                         });

// The helper's log linked to a standard input or output of the reporter's that is open for reading only
// (a file given with "<" or "1<"): the run's line goes to stderr with the reason, and the file stays
// as it was.
TEST_F(CrashReporterProgramTest, ALogLinkedToAnOutputOpenForReadingOnlyIsNamed)
{
    StoreBehavior(kNever);
    ASSERT_TRUE(QDir().mkpath(HelperLogFolder()));
    const QString given = QString::fromStdString(mFolder.File("given"));
    MakeFile(given, "keep line 1\nkeep line 2\n");
    const QString reason = QStringLiteral(
        "VelmoraCrashReporter: deleted the dump\nVelmoraCrashReporter: its log: none, %1 cannot be written "
        "(it is a link to the program's descriptor %2, which is open for reading only)\n");

    ASSERT_EQ(::symlink("/dev/stdin", QFile::encodeName(LogPath()).constData()), 0);
    QProcess program;
    program.setStandardInputFile(given);
    Start(program, Arguments(mDumpPath), {});
    EXPECT_EQ(Finish(program), 0) << mErrors.toStdString();
    EXPECT_EQ(mErrors, reason.arg(LogPath()).arg(0));

    QFile::remove(LogPath());
    ASSERT_EQ(::symlink("/dev/stdout", QFile::encodeName(LogPath()).constData()), 0);
    MakeFile(mDumpPath);
    const int output = ::open(QFile::encodeName(given).constData(), O_RDONLY | O_CLOEXEC);
    const std::string errorsPath = mFolder.File("errors");
    const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    ASSERT_GE(errors, 0);
    const pid_t run =
        travok::testing::StartWithOutputs({mProgram.toStdString(), "Travok_Helper", mDumpPath.toStdString(),
                                           "1502809", "04 update 6 Build 1502809"},
                                          HeadlessEnvironment(), output, errors);
    EXPECT_EQ(travok::testing::WaitForExitCode(run, std::chrono::seconds(30)), 0);
    ::close(output);
    ::close(errors);
    std::ifstream errorsFile(errorsPath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errorsFile), std::istreambuf_iterator<char>()),
              reason.arg(LogPath()).arg(1).toStdString());

    QFile file(given);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep line 1\nkeep line 2\n");
}

}  // namespace

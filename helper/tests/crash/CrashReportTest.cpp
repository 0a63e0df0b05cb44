// Crashes a stand-in of Travok_Helper (a program that arms the crash handler as the helper does)
// installed beside a stand-in reporter that records how it was started, and checks the dump and
// the reporter's command line, environment and descriptors.

#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/DumpFileNames.h"
#include "helper/tests/crash/CrashedProgram.h"
#include "testing/FtpTestServer.h"
#include "testing/MinidumpReader.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The test's own environment, copied into each child except for XDG_CACHE_HOME.
extern char** environ;

namespace {

using travok::testing::Minidump;
using travok::testing::ReadMinidump;
using travok::testing::TemporaryFolder;
namespace fs = std::filesystem;

// Placed first in the child's environment; finding it in the reporter's record shows that the
// reporter inherited the crashed program's environment.
const std::string kMark = "TRAVOK_CRASH_TEST_MARK=crash-report-test";

// Parsed form of the recording reporter's file: one entry per "arg ", "env " or "fd " line, kept
// in file order.
struct Record {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<int> descriptors;
};

std::string Canonical(const std::string& path)
{
    return fs::canonical(path).string();
}

// Keeps entries whose name ends with suffix and is longer than it. For example, "a.dmp" (5 > 4)
// matches ".dmp", but a file named just ".dmp" does not. A missing folder sets error and yields an
// empty list instead of throwing.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.size() > suffix.size()
            && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

// Lines with any other prefix are ignored; std::stoi throws if an "fd " line has no number.
Record ReadRecord(const std::string& path)
{
    Record record;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("arg ", 0) == 0)
            record.arguments.push_back(line.substr(4));
        else if (line.rfind("env ", 0) == 0)
            record.environment.push_back(line.substr(4));
        else if (line.rfind("fd ", 0) == 0)
            record.descriptors.push_back(std::stoi(line.substr(3)));
    }
    return record;
}

// A folder with the program under the helper's name, the recording reporter beside it unless
// told otherwise, and a cache folder of its own for the dumps.
class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fresh copies in a fresh folder each test; copy_file with default options fails if the
        // target already exists.
        fs::copy_file(TRAVOK_BINARY_DIR "/bin/helper_tests_CrashingProgram", app.File("Travok_Helper"));
        fs::copy_file(TRAVOK_BINARY_DIR "/bin/helper_tests_RecordingReporter",
                      app.File("VelmoraCrashReporter"));
        crashtest::ClearReporterSettings();
    }
    void TearDown() override { crashtest::ClearReporterSettings(); }

    // Runs the program with argv[0] as given and returns its wait status.
    int Run(const std::vector<std::string>& arguments, std::string argv0 = "")
    {
        std::vector<std::string> texts = arguments;
        // argv[0] can name another file than the one executed, because posix_spawn below always
        // runs the app folder's Travok_Helper.
        texts.insert(texts.begin(), argv0.empty() ? app.File("Travok_Helper") : argv0);
        // The cache folder points the dumps at this test's folder. Any inherited XDG_CACHE_HOME is
        // dropped so it cannot take precedence.
        std::vector<std::string> environment = {kMark, "XDG_CACHE_HOME=" + cache.Path()};
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("XDG_CACHE_HOME=", 0) != 0)
                environment.push_back(*entry);
        // These pointers point into texts and environment, which must stay alive until posix_spawn
        // returns.
        std::vector<char*> argv, envp;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        for (std::string& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is silenced; standard error still reaches the test's output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        int result = posix_spawn(&child, app.File("Travok_Helper").c_str(), &actions, nullptr, argv.data(),
                                 envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(result, 0);
        int status = 0;
        // Only the program itself is waited for. The reporter it starts is not the test's child,
        // so its record has to be polled for.
        waitpid(child, &status, 0);
        return status;
    }

    // The reporter's record, waiting for it up to ten seconds.
    bool WaitForRecord(Record& record)
    {
        // 1000 tries of 10 ms each give the ten seconds.
        for (int i = 0; i < 1000; ++i) {
            std::vector<std::string> records = FilesIn(app.Path(), ".txt");
            if (!records.empty()) {
                // More than one record would mean the reporter was started more than once.
                EXPECT_EQ(records.size(), 1u);
                record = ReadRecord(records.front());
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string DumpFolder() const { return cache.File("VelmoraCrashReports"); }

    // Each fixture instance has its own app and cache folders, which exist before SetUp copies
    // files into them.
    TemporaryFolder app{"crash-app"};
    TemporaryFolder cache{"crash-cache"};
};

// mode is the program's first argument; signal is the one expected to end it.
struct CrashCase {
    const char* mode;
    int signal;
};

// Lets gtest print a parameter by its mode rather than as raw bytes.
void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.mode;
}

class CrashReportSignalTest : public CrashReportTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashReportSignalTest, WritesAPrivateDumpAndStartsTheReporter)
{
    const CrashCase& c = GetParam();
    int status = Run({c.mode});
    // WIFSIGNALED requires that the crash signal ended the program, rather than an exit after the
    // handler ran.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);

    Record record;
    ASSERT_TRUE(WaitForRecord(record)) << "the reporter did not start";
    // The reporter records its own path as argument 0, followed by the program name, the dump
    // path, the build number and the version.
    ASSERT_EQ(record.arguments.size(), 5u) << "the reporter path and four arguments";
    EXPECT_EQ(record.arguments[0], Canonical(app.File("VelmoraCrashReporter")));
    EXPECT_EQ(record.arguments[1], "Travok_Helper");
    const std::string& dumpPath = record.arguments[2];
    EXPECT_EQ(fs::path(dumpPath).parent_path().string(), DumpFolder());
    // A 36-character name plus the four characters of ".dmp".
    EXPECT_EQ(fs::path(dumpPath).filename().string().size(), 36u + 4u);
    EXPECT_EQ(fs::path(dumpPath).extension().string(), ".dmp");
    EXPECT_EQ(record.arguments[3], "1502809");
    EXPECT_EQ(record.arguments[4], "04 update 6 Build 1502809");
    EXPECT_NE(std::find(record.environment.begin(), record.environment.end(), kMark),
              record.environment.end());
    // Exactly descriptors 0, 1 and 2 reached the reporter, so no other descriptor of the crashed
    // program leaked into it.
    EXPECT_EQ(record.descriptors, (std::vector<int>{0, 1, 2}));

    struct stat info = {};
    ASSERT_EQ(lstat(DumpFolder().c_str(), &info), 0);
    // The dump folder's permission bits must be exactly owner-only, with no set-id or sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(dumpPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The dump must be a regular file, readable only by its owner, and owned by the test's
    // effective user.
    EXPECT_EQ(info.st_uid, geteuid());

    Minidump dump = ReadMinidump(dumpPath);
    EXPECT_EQ(dump.exceptionCode, static_cast<uint32_t>(c.signal));
    const travok::testing::MinidumpThread* thread = dump.Thread(dump.exceptionThreadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(thread->instructionPointer, 0u);
    // The stack pointer must lie within the stack range captured for the crashing thread.
    EXPECT_LE(thread->stackStart, thread->stackPointer);
    EXPECT_GT(thread->stackStart + thread->stack.size(), thread->stackPointer);
    bool programListed = false;
    for (const auto& module : dump.modules)
        programListed = programListed || module.name == Canonical(app.File("Travok_Helper"));
    EXPECT_TRUE(programListed);
    // Only the segv mode is checked for the faulting address and for an instruction pointer inside
    // the program's own module.
    if (c.signal == SIGSEGV) {
        EXPECT_EQ(dump.exceptionAddress, 0x10u);
        const auto* code = dump.ModuleAt(thread->instructionPointer);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->name, Canonical(app.File("Travok_Helper")));
    }
}

// The instance names come from mode, for example
// Crashes/CrashReportSignalTest.WritesAPrivateDumpAndStartsTheReporter/trap; the trap mode is
// expected to end with SIGILL.
INSTANTIATE_TEST_SUITE_P(Crashes, CrashReportSignalTest,
                         ::testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"abort", SIGABRT},
                                           CrashCase{"trap", SIGILL}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.mode; });

TEST_F(CrashReportTest, FindsTheReporterFromTheRealExecutableNotFromArgv0)
{
    TemporaryFolder decoy("crash-decoy");
    fs::copy_file(TRAVOK_BINARY_DIR "/bin/helper_tests_RecordingReporter",
                  decoy.File("VelmoraCrashReporter"));
    fs::copy_file(TRAVOK_BINARY_DIR "/bin/helper_tests_CrashingProgram", decoy.File("Travok_Helper"));
    // argv[0] names the decoy copy with its own reporter, but the file executed is the app
    // folder's program.
    int status = Run({"segv"}, decoy.File("Travok_Helper"));
    ASSERT_TRUE(WIFSIGNALED(status));
    Record record;
    ASSERT_TRUE(WaitForRecord(record));
    ASSERT_FALSE(record.arguments.empty());
    EXPECT_EQ(record.arguments[0], Canonical(app.File("VelmoraCrashReporter")));
    // The decoy reporter must never run, so no record appears in its folder.
    EXPECT_TRUE(FilesIn(decoy.Path(), ".txt").empty());
}

TEST_F(CrashReportTest, WithoutAReporterTheDumpStaysInTheFolder)
{
    // With no reporter beside the program, the crash still has to write its dump.
    fs::remove(app.File("VelmoraCrashReporter"));
    int status = Run({"segv"});
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> dumps = FilesIn(DumpFolder(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    // The dump left behind must still parse as a minidump.
    EXPECT_NO_THROW(ReadMinidump(dumps.front()));
}

TEST_F(CrashReportTest, DisableCrashHandlerLeavesTheCrashUnreported)
{
    // The setting is stored for the spawned program to read; TearDown clears it again.
    SetCrashReporterSetting(CrashReporterSettings::kDisableCrashHandler, true);
    int status = Run({"segv"});
    // Ended by the signal (or by a sanitizer's own report).
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Neither a dump nor a reporter record may appear.
    EXPECT_TRUE(FilesIn(DumpFolder(), ".dmp").empty());
    EXPECT_TRUE(FilesIn(app.Path(), ".txt").empty());
}

// Up to the 4,095 bytes a path may have, less room for the reporter's files beside the dump
// (CrashDumpPathTest: beyond that the crash says so).
TEST_F(CrashReportTest, TheDumpPathMayBeAsLongAsAPathLeavingRoomBesideIt)
{
    // The program waits for the reporter it started before it ends.
    ASSERT_EQ(Run({"callback", "4000", "78"}), 0);
    Record record;
    ASSERT_TRUE(WaitForRecord(record));
    ASSERT_EQ(record.arguments.size(), 5u);
    // The dump path the reporter received must be exactly kLongestDumpPath long.
    EXPECT_EQ(record.arguments[2].size(), kLongestDumpPath);
    EXPECT_EQ(record.arguments[2].substr(record.arguments[2].size() - 4), ".dmp");
}

// From the fault to the crash-report server: the real reporter beside the program sends the dump and
// its report without asking to a local FTP server, then removes both.
TEST_F(CrashReportTest, TheRealReporterSendsTheDumpAndTheReport)
{
    // The recording reporter goes first, because copy_file will not overwrite it.
    fs::remove(app.File("VelmoraCrashReporter"));
    fs::copy_file(TRAVOK_BINARY_DIR "/bin/VelmoraCrashReporter", app.File("VelmoraCrashReporter"));
    // The networking kit's library is large: a link beside the reporter does.
    fs::create_symlink(TRAVOK_BINARY_DIR "/bin/libipworks.so.20.0", app.File("libipworks.so.20.0"));
    TemporaryFolder home("crash-ftp-home");
    travok::testing::FtpTestServerOptions options;
    options.home = home.Path();
    travok::testing::FtpTestServer server(options);
    // Points the stored upload account at the local server's port.
    crashtest::StoreSendingAccount(server.Port());

    int status = Run({"segv"});
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    // The reporter is not our child: it has ended once the dump and its report are gone.
    auto readFile = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    std::vector<std::string> sent;
    // Up to 600 × 50 ms, thirty seconds. The server's folder is read only once both the dump and
    // its ".xml" report have left the dump folder.
    for (int i = 0; i < 600 && sent.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (FilesIn(DumpFolder(), ".dmp").empty() && FilesIn(DumpFolder(), ".xml").empty())
            sent = FilesIn(home.Path(), ".dmp");
    }
    ASSERT_EQ(sent.size(), 1u) << "the dump did not arrive, or stayed";
    const std::string name = fs::path(sent.front()).filename().string();
    EXPECT_NO_THROW(ReadMinidump(home.File(name)));
    // The report arrives under the dump's file name with ".xml" appended.
    const std::string report = readFile(home.File(name + ".xml"));
    // rfind from position 0 returning 0 means the report starts with this element.
    EXPECT_EQ(report.rfind("<AdditionalInfo crashTime=", 0), 0u) << report;
    EXPECT_NE(report.find("<AppName>Travok_Helper</AppName>"), std::string::npos) << report;
    EXPECT_NE(report.find("<BuildNumber>1502809</BuildNumber>"), std::string::npos) << report;
    EXPECT_NE(report.find("<AppVersion>04 update 6 Build 1502809</AppVersion>"), std::string::npos) << report;
}

}  // namespace

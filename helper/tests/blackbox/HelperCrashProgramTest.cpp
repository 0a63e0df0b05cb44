// The real Travok_Helper crashed on purpose through "QAEnableCrash": a private dump that an
// independent reader accepts, and the reporter beside the program started with its arguments.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/FtpTestServer.h"
#include "testing/MinidumpReader.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using helpertest::HelperProcess;
using travok::testing::TemporaryFolder;

std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size()
            && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

// The recording reporter's "arg" lines, waiting for its record up to ten seconds.
std::vector<std::string> ReporterArguments(const std::string& folder)
{
    for (int i = 0; i < 1000; ++i) {
        const std::vector<std::string> records = FilesEndingWith(folder, ".txt");
        if (!records.empty()) {
            std::vector<std::string> arguments;
            std::ifstream file(records.front());
            for (std::string line; std::getline(file, line);)
                if (line.rfind("arg ", 0) == 0)
                    arguments.push_back(line.substr(4));
            return arguments;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The helper copied into a folder of its own with the networking kit and the recording reporter
// beside it.
// A sanitizer's run-time must come first among the libraries, which a preloaded one changes.
void AllowAPreloadedLibrary(HelperProcess& helper)
{
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    helper.SetEnvironment("ASAN_OPTIONS",
                          std::string(asanOptions ? asanOptions : "") + " verify_asan_link_order=0");
}

// The helper crashes when asked, and its crash handler crashes in its turn (the C library's "abort" or
// a "segv") as it starts the reporter, after the dump is written.
void CrashAgainInTheCrashHandler(HelperProcess& helper, const char* fault)
{
    helper.SetSetting("Travok_Helper", "QAEnableCrash", "true");
    helper.SetEnvironment("LD_PRELOAD", HelperProcess::BuildProgram("libtravok_aborting_spawn.so"));
    helper.SetEnvironment("TRAVOK_SPAWN_FAULT", fault);
    AllowAPreloadedLibrary(helper);
}

class HelperCrashProgramTest : public ::testing::Test {
protected:
    HelperCrashProgramTest()
    {
        fs::copy_file(HelperProcess::BuildProgram("Travok_Helper"), programs.File("Travok_Helper"));
        fs::create_symlink(HelperProcess::BuildProgram("libipworks.so.20.0"),
                           programs.File("libipworks.so.20.0"));
        fs::copy_file(HelperProcess::BuildProgram("helper_tests_RecordingReporter"),
                      programs.File("VelmoraCrashReporter"));
    }

    TemporaryFolder programs{"helper-crash"};
    HelperProcess helper{programs.File("Travok_Helper")};
};

struct CrashSettingCase {
    const char* name;
    const char* helperValue;  // null: not set
    const char* serverValue;
};

class HelperCrashSettingTest : public HelperCrashProgramTest,
                               public ::testing::WithParamInterface<CrashSettingCase> {};

TEST_P(HelperCrashSettingTest, CrashWritesAReadableDumpAndStartsTheReporter)
{
    const CrashSettingCase& c = GetParam();
    if (c.helperValue)
        helper.SetSetting("Travok_Helper", "QAEnableCrash", c.helperValue);
    if (c.serverValue)
        helper.SetSetting("Travok Server", "QAEnableCrash", c.serverValue);
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(10000), -1);
    ASSERT_TRUE(WIFSIGNALED(helper.WaitStatus()));
    EXPECT_EQ(WTERMSIG(helper.WaitStatus()), SIGILL);

    const std::vector<std::string> arguments = ReporterArguments(programs.Path());
    ASSERT_EQ(arguments.size(), 5u) << "the reporter did not start as expected";
    EXPECT_EQ(arguments[0], fs::canonical(programs.File("VelmoraCrashReporter")).string());
    EXPECT_EQ(arguments[1], "Travok_Helper");
    EXPECT_EQ(fs::path(arguments[2]).parent_path().string(), helper.DumpFolder());
    EXPECT_EQ(fs::path(arguments[2]).extension().string(), ".dmp");
    EXPECT_EQ(arguments[3], "1502809");
    EXPECT_EQ(arguments[4], "04 update 6 Build 1502809");

    struct stat info = {};
    ASSERT_EQ(lstat(helper.DumpFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(arguments[2].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const travok::testing::Minidump dump = travok::testing::ReadMinidump(arguments[2]);
    EXPECT_EQ(dump.exceptionCode, static_cast<uint32_t>(SIGILL));
    const auto* thread = dump.Thread(dump.exceptionThreadId);
    ASSERT_NE(thread, nullptr);
    const auto* code = dump.ModuleAt(thread->instructionPointer);
    ASSERT_NE(code, nullptr) << "the trap lies in no listed module";
    EXPECT_EQ(code->name, fs::canonical(programs.File("Travok_Helper")).string());
    EXPECT_FALSE(fs::exists(helper.LogPath())) << "the trap comes before the log";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HelperCrashSettingTest,
    ::testing::Values(CrashSettingCase{"HelperStore", "true", nullptr},
                      CrashSettingCase{"ServerStoreWhenHelperSaysFalse", "false", "true"},
                      CrashSettingCase{"ServerStoreAlone", nullptr, "1"}),
    [](const ::testing::TestParamInfo<CrashSettingCase>& info) { return info.param.name; });

TEST_F(HelperCrashProgramTest, DisabledCrashHandlerWritesNoDump)
{
    helper.SetSetting("Travok_Helper", "QAEnableCrash", "true");
    helper.SetSetting("VelmoraCrashReporter", "DisableCrashHandler", "true");
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(10000), -1);
    EXPECT_TRUE(WIFSIGNALED(helper.WaitStatus()));
    EXPECT_TRUE(FilesEndingWith(helper.DumpFolder(), ".dmp").empty());
    EXPECT_TRUE(FilesEndingWith(programs.Path(), ".txt").empty());
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// A dump folder the helper refuses: an autostarted helper's user reads it in the log, not only on
// standard error.
TEST_F(HelperCrashProgramTest, ARefusedDumpFolderIsNamedInTheLog)
{
    TemporaryFolder elsewhere("helper-crash-elsewhere");
    fs::create_directories(fs::path(helper.DumpFolder()).parent_path());
    fs::create_symlink(elsewhere.Path(), helper.DumpFolder());
    helpertest::PortTurn turn;
    ASSERT_TRUE(helper.Start());
    ASSERT_NE(helper.WaitUntilServing(), 0) << helper.StandardError();
    const std::string refusal = "crashes will leave no dump: \"" + helper.DumpFolder() + "\" is not a folder";
    EXPECT_NE(helper.StandardError().find("Travok_Helper: " + refusal), std::string::npos)
        << helper.StandardError();
    EXPECT_TRUE(AnyLineHas(helper.LogLines(), "[ERROR] Crash handler: " + refusal));
}

// A crash whose dump found no room leaves no dump and no reporter; the next start notes it in the log
// once.
TEST_F(HelperCrashProgramTest, ACrashThatLeftNoDumpIsNotedInTheLogAtTheNextStart)
{
    travok::testing::RunOnSmallFileSystem(256 * 1024, [&](const std::string& disk) {
        const std::string dumpFolder = disk + "/VelmoraCrashReports";
        ASSERT_EQ(mkdir(dumpFolder.c_str(), 0700), 0);
        {
            std::ofstream filler(disk + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), std::streamsize(block.size())))
                filler.flush();
        }
        helper.SetEnvironment("XDG_CACHE_HOME", disk);
        helper.SetSetting("Travok_Helper", "QAEnableCrash", "true");
        ASSERT_TRUE(helper.Start());
        EXPECT_EQ(helper.WaitForExit(10000), -1);
        EXPECT_NE(helper.StandardError().find("Travok_Helper: the crash left no dump"), std::string::npos)
            << helper.StandardError();
        EXPECT_TRUE(FilesEndingWith(dumpFolder, ".dmp").empty());

        helpertest::PortTurn turn;
        for (int start = 0; start < 2; ++start) {
            HelperProcess next(programs.File("Travok_Helper"));
            next.SetEnvironment("XDG_CACHE_HOME", disk);
            ASSERT_TRUE(next.Start());
            ASSERT_NE(next.WaitUntilServing(), 0) << next.StandardError();
            EXPECT_EQ(AnyLineHas(next.LogLines(), "[ERROR] Crash handler: a crash at "), start == 0) << start;
            EXPECT_EQ(AnyLineHas(next.LogLines(), " left no dump: it could not be written into \""
                                                      + dumpFolder + "\" (is the disk full?)"),
                      start == 0)
                << start;
        }
    });
}

// The program's folder is found by its bytes: in a folder whose name is no UTF-8 text the crash still
// starts the reporter beside the program.
TEST(HelperCrashInAnOddFolderTest, StartsTheReporterBesideTheProgram)
{
    TemporaryFolder programs("helper-crash-odd");
    const std::string folder = programs.File("a\xE9");
    fs::create_directory(folder);
    fs::copy_file(HelperProcess::BuildProgram("Travok_Helper"), folder + "/Travok_Helper");
    fs::create_symlink(HelperProcess::BuildProgram("libipworks.so.20.0"), folder + "/libipworks.so.20.0");
    fs::copy_file(HelperProcess::BuildProgram("helper_tests_RecordingReporter"),
                  folder + "/VelmoraCrashReporter");
    HelperProcess helper(folder + "/Travok_Helper");
    helper.SetSetting("Travok_Helper", "QAEnableCrash", "true");
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(10000), -1);
    const std::vector<std::string> arguments = ReporterArguments(folder);
    ASSERT_EQ(arguments.size(), 5u) << "the reporter did not start: " << helper.StandardError();
    EXPECT_EQ(arguments[0], folder + "/VelmoraCrashReporter");
    EXPECT_EQ(fs::path(arguments[2]).parent_path().string(), helper.DumpFolder());
    EXPECT_EQ(helper.StandardError(), "");
}

// Without a reporter beside it the helper says at its start that crashes will not be reported, and a
// crash says that its dump is left unreported.
TEST_F(HelperCrashProgramTest, WithoutAReporterItSaysSoAtStartAndAtTheCrash)
{
    fs::remove(programs.File("VelmoraCrashReporter"));
    helper.SetSetting("Travok_Helper", "QAEnableCrash", "true");
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(10000), -1);
    const std::string said = helper.StandardError();
    EXPECT_NE(
        said.find("Travok_Helper: crashes will start no crash reporter: there is no \"VelmoraCrashReporter\" "
                  "beside \""
                  + fs::canonical(programs.File("Travok_Helper")).string() + "\"\n"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("\", but no report is made: there is no crash reporter beside the program\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(FilesEndingWith(helper.DumpFolder(), ".dmp").size(), 1u);
    EXPECT_EQ(FilesEndingWith(helper.DumpFolder(), ".notreported").size(), 1u);
}

// The crash handler crashes in its turn after the dump is written (the C library aborts, or faults,
// while the reporter starts): the program ends with its first crash, leaving the dump, instead of
// sleeping for ever with its port and instance lock; and the dump is told as not reported, as for a
// reporter that could not start: on stderr, and in the log at the next start.
class HelperCrashInTheCrashHandlerTest : public HelperCrashProgramTest,
                                         public ::testing::WithParamInterface<const char*> {};

TEST_P(HelperCrashInTheCrashHandlerTest, EndsTheProgramKeepsTheDumpAndSaysItIsNotReported)
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's own handler takes a fault inside a signal handler and never passes it on.
    if (std::string(GetParam()) == "segv")
        GTEST_SKIP() << "a fault inside a signal handler is the thread sanitizer's";
#endif
    CrashAgainInTheCrashHandler(helper, GetParam());
    ASSERT_TRUE(helper.Start());
    ASSERT_EQ(helper.WaitForExit(20000), -1) << "still running (-2) after its crash";
    ASSERT_TRUE(WIFSIGNALED(helper.WaitStatus()));
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds a signal back while a handler runs: the C library's abort then ends
    // the program by itself, before the handler can say anything.
    EXPECT_TRUE(WTERMSIG(helper.WaitStatus()) == SIGILL || WTERMSIG(helper.WaitStatus()) == SIGABRT
                || WTERMSIG(helper.WaitStatus()) == SIGSEGV);
    const bool told = WTERMSIG(helper.WaitStatus()) == SIGILL;
#else
    EXPECT_EQ(WTERMSIG(helper.WaitStatus()), SIGILL) << "the first crash's signal";
    const bool told = true;
#endif
    const std::vector<std::string> dumps = FilesEndingWith(helper.DumpFolder(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(travok::testing::ReadMinidump(dumps.front()).exceptionCode, static_cast<uint32_t>(SIGILL));
    EXPECT_TRUE(FilesEndingWith(programs.Path(), ".txt").empty()) << "a reporter started";
    if (!told)
        return;
    EXPECT_EQ(FilesEndingWith(helper.DumpFolder(), ".notreported").size(), 1u);
    const std::string why =
        "the crash reporter could not be started (the program crashed again while it started it)";
    EXPECT_NE(helper.StandardError().find("\", but no report is made: " + why + "\n"), std::string::npos)
        << helper.StandardError();
    // The dump waits for the next crash's reporter.
    EXPECT_TRUE(fs::exists(dumps.front() + ".waiting"));

    helpertest::PortTurn turn;
    HelperProcess next(programs.File("Travok_Helper"));
    next.UseHomeOf(helper);
    next.SetSetting("Travok_Helper", "QAEnableCrash", "false");
    ASSERT_TRUE(next.Start());
    ASSERT_NE(next.WaitUntilServing(), 0) << next.StandardError();
    EXPECT_TRUE(AnyLineHas(next.LogLines(), fs::path(dumps.front()).filename().string() + "\" in \""
                                                + helper.DumpFolder() + "\" unreported: " + why))
        << next.StandardError();
}

INSTANTIATE_TEST_SUITE_P(Faults, HelperCrashInTheCrashHandlerTest, ::testing::Values("abort", "segv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The crash handler tells of the dump that no reporter took on a standard error that nobody reads:
// the line is given up on, and the crashing program still ends. The reporter's file may not be run
// ("unstartable"), or the handler crashes in its turn as it starts it ("abort").
class HelperCrashUnreadStandardErrorTest : public HelperCrashProgramTest,
                                           public ::testing::WithParamInterface<const char*> {};

TEST_P(HelperCrashUnreadStandardErrorTest, ACrashHandlerWhoseStandardErrorNobodyReadsStillEnds)
{
    if (std::string(GetParam()) == "unstartable") {
        // Found beside the program at its start, refused at the crash.
        fs::permissions(programs.File("VelmoraCrashReporter"),
                        fs::perms::owner_read | fs::perms::owner_write);
        helper.SetSetting("Travok_Helper", "QAEnableCrash", "true");
    } else {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer passes no signal to the handler while it runs: the C library's abort
        // ends the program before the handler can say anything (see the test above).
        GTEST_SKIP() << "the thread sanitizer ends the program at the abort, before the handler tells";
#endif
        CrashAgainInTheCrashHandler(helper, GetParam());
    }
    helper.FillStandardError();
    ASSERT_TRUE(helper.Start());
    ASSERT_EQ(helper.WaitForExit(20000), -1) << "still running (-2) after its crash";
    EXPECT_EQ(FilesEndingWith(helper.DumpFolder(), ".notreported").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, HelperCrashUnreadStandardErrorTest, ::testing::Values("unstartable", "abort"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A program started under a name with a line break in it: the mark of its waiting dump still holds
// three lines (program name, build, version), so that the reporter that runs can read it.
TEST_F(HelperCrashProgramTest, AProgramNameWithALineBreakLeavesAMarkThatReadsBack)
{
    const std::string linked = programs.File("Travok\nHelper");
    fs::create_symlink(programs.File("Travok_Helper"), linked);
    HelperProcess crashing(linked);
    CrashAgainInTheCrashHandler(crashing, "abort");
    ASSERT_TRUE(crashing.Start());
    ASSERT_EQ(crashing.WaitForExit(20000), -1) << "still running (-2) after its crash";
    const std::vector<std::string> marks = FilesEndingWith(crashing.DumpFolder(), ".waiting");
    ASSERT_EQ(marks.size(), 1u);
    std::ifstream file(marks.front());
    const std::string mark((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(mark.begin(), mark.end(), '\n'), 2) << mark;
    EXPECT_EQ(mark.rfind("Travok?Helper\n", 0), 0u) << mark;
}

// The processes that run the program at path now.
std::vector<pid_t> ProcessesOf(const std::string& path)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        std::error_code unreadable;
        if (name.find_first_not_of("0123456789") == std::string::npos
            && fs::read_symlink(entry.path() / "exe", unreadable).string() == path)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

// Waits up to a minute for the condition.
template <class Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 1200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The real helper crashing at every start ("QAEnableCrash") with the real reporter beside it.
class HelperCrashLoopTest : public ::testing::Test {
protected:
    HelperCrashLoopTest()
    {
        fs::copy_file(HelperProcess::BuildProgram("Travok_Helper"), programs.File("Travok_Helper"));
        fs::copy_file(HelperProcess::BuildProgram("VelmoraCrashReporter"),
                      programs.File("VelmoraCrashReporter"));
        fs::create_symlink(HelperProcess::BuildProgram("libipworks.so.20.0"),
                           programs.File("libipworks.so.20.0"));
        helper.SetSetting("Travok_Helper", "QAEnableCrash", "true");
    }

    ~HelperCrashLoopTest() override
    {
        for (const pid_t reporter : ProcessesOf(Reporter()))
            kill(reporter, SIGKILL);
    }

    void CrashTimes(int count)
    {
        for (int crash = 0; crash < count; ++crash) {
            ASSERT_TRUE(helper.Start());
            ASSERT_EQ(helper.WaitForExit(10000), -1) << "crash " << crash << ": " << helper.StandardError();
        }
    }

    std::string Reporter() const { return fs::canonical(programs.File("VelmoraCrashReporter")).string(); }

    size_t LogLinesWith(const std::string& part) const
    {
        size_t count = 0;
        for (const std::string& line : helper.LogLines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    std::string LogText() const
    {
        std::string text;
        for (const std::string& line : helper.LogLines())
            text += line + "\n";
        return text;
    }

    static constexpr int kCrashes = 5;
    TemporaryFolder programs{"helper-crash-loop"};
    HelperProcess helper{programs.File("Travok_Helper")};
};

// Each dump is sent once, one reporter after the other, and goes once sent: none stays behind.
TEST_F(HelperCrashLoopTest, SendingWithoutAskingSendsEveryDumpOnceAndKeepsNone)
{
    TemporaryFolder home("helper-crash-loop-ftp");
    travok::testing::FtpTestServerOptions options;
    options.home = home.Path();
    travok::testing::FtpTestServer server(options);
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"ReporterBehavior", "Always"},
                                                          {"CrashUploadHost", "127.0.0.1"},
                                                          {"CrashUploadUser", "tester"},
                                                          {"CrashUploadPassword", "secret"},
                                                          {"CrashUploadPort", std::to_string(server.Port())}})
        helper.SetSetting("VelmoraCrashReporter", key, value);
    CrashTimes(kCrashes);

    EXPECT_TRUE(Eventually([&] {
        return LogLinesWith(": sent the dump and its report") == size_t(kCrashes)
               && ProcessesOf(Reporter()).empty();
    })) << LogLinesWith(": sent the dump and its report")
        << " sent; the log:\n"
        << LogText();
    EXPECT_EQ(FilesEndingWith(home.Path(), ".dmp").size(), size_t(kCrashes));
    EXPECT_EQ(FilesEndingWith(home.Path(), ".xml").size(), size_t(kCrashes));
    for (const char* left : {".dmp", ".xml", ".waiting"})
        EXPECT_TRUE(FilesEndingWith(helper.DumpFolder(), left).empty()) << left;
}

// One window at a time: the crashes meanwhile leave their dumps waiting for it.
TEST_F(HelperCrashLoopTest, AskingShowsOneWindowWhileTheOtherDumpsWait)
{
    if (!fs::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    travok::testing::XvfbServer server({"-screen", "0", "800x600x24"});
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    helper.SetEnvironment("DISPLAY", server.Display());
    helper.UnsetEnvironment("QT_QPA_PLATFORM");
    helper.UnsetEnvironment("WAYLAND_DISPLAY");
    helper.SetSetting("VelmoraCrashReporter", "ReporterBehavior", "Ask user");
    CrashTimes(kCrashes);

    // Every dump waits until a run has ended with it, also the one the window asks about.
    EXPECT_TRUE(Eventually([&] {
        return FilesEndingWith(helper.DumpFolder(), ".waiting").size() == size_t(kCrashes)
               && ProcessesOf(Reporter()).size() == 1;
    })) << ProcessesOf(Reporter()).size()
        << " reporters run, " << FilesEndingWith(helper.DumpFolder(), ".waiting").size() << " dumps wait";
    EXPECT_EQ(FilesEndingWith(helper.DumpFolder(), ".dmp").size(), size_t(kCrashes));
    EXPECT_EQ(LogLinesWith(": the dump waits for its turn"), size_t(kCrashes - 1));
    for (const pid_t reporter : ProcessesOf(Reporter()))
        kill(reporter, SIGKILL);
}

// A listener on 127.0.0.1 that takes connections and never answers: an upload to it waits.
class SilentListener {
public:
    SilentListener()
    {
        mSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (mSocket >= 0 && bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && listen(mSocket, 8) == 0
            && getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            mPort = ntohs(address.sin_port);
    }
    ~SilentListener() { close(mSocket); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    unsigned short Port() const { return mPort; }

private:
    int mSocket = -1;
    unsigned short mPort = 0;
};

class HelperCrashReporterStartTest : public HelperCrashLoopTest, public ::testing::WithParamInterface<int> {};

std::string SignalName(int signal)
{
    return signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGQUIT";
}

// A reporter stopped or killed while it loads (a crash during a logout, followed by the session's
// SIGTERM, SIGHUP or SIGKILL; Ctrl+\'s SIGQUIT) leaves the dump waiting for the next reporter: the crash
// handler marked it before it started the reporter. A stop signal waits until the reporter can tell why
// it ends.
TEST_P(HelperCrashReporterStartTest, AReporterEndedWhileItLoadsLeavesTheDumpWaiting)
{
    const int signal = GetParam();
    const SilentListener server;
    ASSERT_NE(server.Port(), 0);
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"ReporterBehavior", "Always"},
                                                          {"CrashUploadHost", "127.0.0.1"},
                                                          {"CrashUploadPort", std::to_string(server.Port())}})
        helper.SetSetting("VelmoraCrashReporter", key, value);
    const std::string note = programs.File("reporter-loads");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"LD_PRELOAD", HelperProcess::BuildProgram("libtravok_slow_calls.so")},
             {"TRAVOK_SLOW_CALL", "start"},
             {"TRAVOK_SLOW_PROGRAM", "VelmoraCrashReporter"},
             {"TRAVOK_SLOW_SECONDS", "2"},
             {"TRAVOK_SLOW_NOTE", note}})
        helper.SetEnvironment(name, value);
    AllowAPreloadedLibrary(helper);
    CrashTimes(1);
    ASSERT_TRUE(Eventually([&] { return fs::exists(note); })) << "the reporter did not start";
    const std::vector<pid_t> reporters = ProcessesOf(Reporter());
    ASSERT_EQ(reporters.size(), 1u);
    kill(reporters.front(), signal);

    EXPECT_TRUE(Eventually([&] { return ProcessesOf(Reporter()).empty(); }));
    const std::vector<std::string> dumps = FilesEndingWith(helper.DumpFolder(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(fs::exists(dumps.front() + ".waiting")) << "the dump no longer waits";
    // Told as soon as the reporter's main can, whether or not it has read its behaviour by then.
    if (signal != SIGKILL) {
        const std::string dump = "dump \"" + fs::path(dumps.front()).filename().string() + "\", behaviour ";
        const std::string stopped =
            ": stopped by " + SignalName(signal) + " before the report was sent; the dump stays";
        EXPECT_EQ(LogLinesWith(dump + "\"-\"" + stopped) + LogLinesWith(dump + "\"Always\"" + stopped), 1u)
            << LogText();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, HelperCrashReporterStartTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             switch (info.param) {
                             case SIGTERM:
                                 return std::string("Stopped");
                             case SIGHUP:
                                 return std::string("HungUp");
                             case SIGQUIT:
                                 return std::string("Quit");
                             default:
                                 return std::string("Killed");
                             }
                         });

}  // namespace

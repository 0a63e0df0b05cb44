// The crashed helper is killed (SIGKILL) while its dump is being written, a thread that does not stop
// holding the dump's writer: the next crash's reporter takes the dump up. Written whole by the process
// cloned to write it, which the kill does not reach, it is sent; cut short, that process killed too,
// it is named, and nothing of it is sent. Killed while its crash handler makes the dump's waiting mark,
// it leaves no dump that the next reporter does not name.

#include "helper/tests/crash/CrashedProgram.h"
#include "testing/FtpTestServer.h"
#include "testing/MinidumpReader.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using travok::testing::TemporaryFolder;

std::vector<std::string> DumpsIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".dmp")
            names.push_back(entry.path().filename().string());
    return names;
}

// The processes the program started (the one cloned to write its dump, the one its thread starts).
std::vector<pid_t> ChildrenOf(pid_t program)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(program) + "/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    return children;
}

// The process that runs the program file, 0 when none does.
pid_t ProcessRunning(const fs::path& program)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::error_code notOurs;
        if (fs::read_symlink(entry.path() / "exe", notOurs) == program && !notOurs)
            return pid_t(std::stol(entry.path().filename().string()));
    }
    return 0;
}

struct KilledWriterCase {
    const char* name;
    bool writerKilledToo;
};

void PrintTo(const KilledWriterCase& c, std::ostream* out)
{
    *out << c.name;
}

// The crashed program with the real reporter, which sends to the test FTP server.
class CrashKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        crashtest::ClearReporterSettings();
        crashtest::RemoveHelperLog();
        crashtest::StoreSendingAccount(server.Port());
        program.UseRealReporter();
    }
    void TearDown() override { crashtest::ClearReporterSettings(); }

    static travok::testing::FtpTestServerOptions ServerIn(const TemporaryFolder& folder)
    {
        travok::testing::FtpTestServerOptions options;
        options.home = folder.Path();
        return options;
    }

    TemporaryFolder home{"killed-ftp-home"};
    travok::testing::FtpTestServer server{ServerIn(home)};
    crashtest::CrashedProgram program;
};

class CrashDumpKilledTest : public CrashKillTest, public ::testing::WithParamInterface<KilledWriterCase> {};

TEST_P(CrashDumpKilledTest, TheNextCrashsReporterTakesTheDumpUp)
{
    TemporaryFolder gate("killed-dump-gate");
    const std::string fifo = gate.File("start");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    std::thread killer([&] {
        // The dump's file is there once the crash handler writes it; its writer then waits two seconds
        // for the thread that does not stop.
        for (int i = 0; i < 2000 && DumpsIn(program.DumpFolder()).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pid_t pid = 0;
        std::ifstream(program.ProgramPidPath()) >> pid;
        ASSERT_GT(pid, 0);
        const std::vector<pid_t> children = ChildrenOf(pid);
        EXPECT_EQ(kill(pid, SIGKILL), 0);
        if (GetParam().writerKilledToo)
            for (const pid_t child : children)
                kill(child, SIGKILL);
        // The program the thread started may start and end now.
        const int opened = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (opened >= 0)
            close(opened);
    });
    const int status = program.Run("beside-a-thread-that-does-not-stop", {fifo});
    killer.join();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const std::vector<std::string> killed = DumpsIn(program.DumpFolder());
    ASSERT_EQ(killed.size(), 1u);
    // No reporter ran for it.
    EXPECT_TRUE(crashtest::HelperLogLines().isEmpty());

    // The next crash.
    EXPECT_TRUE(WIFSIGNALED(program.Run("segv")));
    const QStringList log = crashtest::HelperLogLines();
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].endsWith(": sent the dump and its report")) << log[0].toStdString();
    const QString killedName = QString::fromStdString(killed.front());
    if (GetParam().writerKilledToo) {
        EXPECT_TRUE(log[1].contains(QStringLiteral("is no minidump (it is empty); nothing is sent")))
            << log[1].toStdString();
        EXPECT_TRUE(log[1].contains(killedName)) << log[1].toStdString();
        EXPECT_EQ(DumpsIn(home.Path()).size(), 1u);
        EXPECT_FALSE(fs::exists(home.File(killed.front())));
    } else {
        EXPECT_TRUE(log[1].contains("dump \"" + killedName + "\"")) << log[1].toStdString();
        EXPECT_TRUE(log[1].endsWith(": sent the dump and its report")) << log[1].toStdString();
        EXPECT_EQ(DumpsIn(home.Path()).size(), 2u);
        // The crashing thread at least, and the count of those left out.
        const travok::testing::Minidump dump = travok::testing::ReadMinidump(home.File(killed.front()));
        EXPECT_NE(dump.Thread(dump.exceptionThreadId), nullptr);
        EXPECT_TRUE(fs::exists(home.File(killed.front() + ".xml")));
    }
    EXPECT_TRUE(DumpsIn(program.DumpFolder()).size() == (GetParam().writerKilledToo ? 1u : 0u));
}

const KilledWriterCase kKilledWriters[] = {
    {"WriterFinishesTheDump", false},
    {"WriterKilledToo", true},
};

// The crash handler made to wait as it locks the dump's waiting mark (testing/SlowCalls.cpp), where the
// mark is there and not yet locked or written, and killed there: the next crash's reporter sends its own
// dump and names any dump the kill left, and nothing of the killed crash stays behind unnamed.
TEST_F(CrashKillTest, AKillAsTheDumpsMarkIsMadeLeavesNoDumpUnnamed)
{
    TemporaryFolder gate("killed-mark-gate");
    const std::string note = gate.File("locking");

    std::thread killer([&] {
        for (int i = 0; i < 2000 && !fs::exists(note); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const pid_t pid = ProcessRunning(fs::canonical(program.ProgramPath()));
        ASSERT_GT(pid, 0) << "the crash handler did not wait";
        EXPECT_EQ(kill(pid, SIGKILL), 0);
    });
    int status = 0;
    {
        const char* asanOptions = std::getenv("ASAN_OPTIONS");
        // A sanitizer's run-time must come first among the libraries, which a preloaded one changes.
        const travok::testing::ScopedVariable variables[] = {
            {"LD_PRELOAD", TRAVOK_BINARY_DIR "/bin/libtravok_slow_calls.so"},
            {"ASAN_OPTIONS", std::string(asanOptions ? asanOptions : "") + " verify_asan_link_order=0"},
            {"TRAVOK_SLOW_CALL", "flock"},
            {"TRAVOK_SLOW_PATH_END", ".dmp.waiting.new"},
            {"TRAVOK_SLOW_SECONDS", "30"},
            {"TRAVOK_SLOW_NOTE", note}};
        status = program.Run("segv");
    }
    killer.join();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const std::vector<std::string> left = DumpsIn(program.DumpFolder());

    // The next crash.
    EXPECT_TRUE(WIFSIGNALED(program.Run("segv")));
    const QStringList log = crashtest::HelperLogLines();
    ASSERT_EQ(log.size(), 1 + int(left.size())) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].endsWith(": sent the dump and its report")) << log[0].toStdString();
    for (const std::string& dump : left)
        EXPECT_TRUE(log.join('\n').contains(QString::fromStdString(dump))) << dump;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(program.DumpFolder(), error)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(
            name == ".reporter.lock"
            || (entry.path().extension() == ".dmp" && log.join('\n').contains(QString::fromStdString(name))))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Kills, CrashDumpKilledTest, ::testing::ValuesIn(kKilledWriters),
                         [](const ::testing::TestParamInfo<KilledWriterCase>& info) {
                             return info.param.name;
                         });

}  // namespace

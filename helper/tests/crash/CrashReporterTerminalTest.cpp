// The terminal that ran a crashed helper goes away while its reporter sends: the reporter lives in a
// session of its own and sends all the same; a reporter started under nohup keeps the terminal's
// SIGHUP ignored. Each program runs as the leader of a pseudo-terminal's session, the real reporter
// sends to a local FTP peer, and the test hangs the terminal up (closes its master) while the
// reporter logs on.

#include "helper/tests/crash/CrashedProgram.h"
#include "testing/FtpScriptPeer.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using travok::testing::FtpScriptPeer;
using travok::testing::TemporaryFolder;

// A pseudo-terminal whose master the test holds; closing it hangs the terminal up.
class PseudoTerminal {
public:
    PseudoTerminal() : mMaster(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        char name[128] = {};
        if (mMaster >= 0 && grantpt(mMaster) == 0 && unlockpt(mMaster) == 0
            && ptsname_r(mMaster, name, sizeof name) == 0)
            mDevice = name;
    }
    ~PseudoTerminal() { HangUp(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Device() const { return mDevice; }
    int Master() const { return mMaster.load(); }
    void HangUp()
    {
        const int master = mMaster.exchange(-1);
        if (master >= 0)
            close(master);
    }

private:
    std::atomic<int> mMaster;
    std::string mDevice;
};

// Runs the program as the leader of a session whose controlling terminal is the pseudo-terminal (its
// standard input; output and errors go to outputPath) and waits for it and for what it leaves behind
// (a keeper process adopts those): the program's wait status.
int RunAsTerminalLeader(std::vector<std::string> arguments, std::vector<std::string> environment,
                        const PseudoTerminal& terminal, const std::string& outputPath)
{
    std::vector<char*> argv;
    for (std::string& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The first terminal a session's leader opens becomes its controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 0, terminal.Device().c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int statusPipe[2];
    EXPECT_EQ(pipe2(statusPipe, O_CLOEXEC), 0);
    const pid_t keeper = fork();
    if (keeper == 0) {
        // Only the test may hold the master: the terminal hangs up when it closes it.
        close(terminal.Master());
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        pid_t child = 0;
        int status = -1;
        if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0)
            waitpid(child, &status, 0);
        while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        _exit(write(statusPipe[1], &status, sizeof status) == sizeof status ? 0 : 1);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(statusPipe[1]);
    int status = -1;
    EXPECT_EQ(read(statusPipe[0], &status, sizeof status), ssize_t(sizeof status))
        << "the program did not run";
    close(statusPipe[0]);
    waitpid(keeper, nullptr, 0);
    return status;
}

std::string OutputText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct HangUpCase {
    const char* name;
    // The program's command line and environment; outDumpFolder gets the folder of the dump it sends.
    std::function<std::vector<std::string>(crashtest::CrashedProgram&, const TemporaryFolder&, std::string&)>
        commandLine;
    std::function<std::vector<std::string>(const crashtest::CrashedProgram&)> environment;
};

void PrintTo(const HangUpCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::string> TestEnvironment(const crashtest::CrashedProgram&)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    return environment;
}

class CrashReporterTerminalTest : public ::testing::TestWithParam<HangUpCase> {
protected:
    void SetUp() override
    {
        crashtest::ClearReporterSettings();
        crashtest::RemoveHelperLog();
    }
    void TearDown() override { crashtest::ClearReporterSettings(); }
};

TEST_P(CrashReporterTerminalTest, TheReporterSendsThoughTheTerminalHangsUp)
{
    // The reporter's log-on waits a second, while the terminal hangs up.
    FtpScriptPeer peer(R"({"USER": [[{"pause": 1}, "331 Password please"]],
                           "STOR": [["150 Go", {"receive": true}, "226 Done"]]})");
    crashtest::StoreSendingAccount(peer.Port());
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.Device().empty()) << "no pseudo-terminal";
    crashtest::CrashedProgram program;
    TemporaryFolder output("terminal-output");
    std::string dumpFolder;
    const std::vector<std::string> commandLine = GetParam().commandLine(program, output, dumpFolder);

    std::atomic<bool> loggingOn{false};
    std::thread hangUp([&] {
        for (int i = 0; i < 2000 && !loggingOn; ++i) {
            for (const std::string& command : peer.Commands())
                loggingOn = loggingOn || command.rfind("USER ", 0) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        terminal.HangUp();
    });
    RunAsTerminalLeader(commandLine, GetParam().environment(program), terminal, output.File("output.txt"));
    hangUp.join();

    EXPECT_TRUE(loggingOn) << "the reporter never logged on; its output: "
                           << OutputText(output.File("output.txt"))
                           << "\nlog: " << crashtest::HelperLogLines().join('\n').toStdString();
    const QStringList log = crashtest::HelperLogLines();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log.front().endsWith(": sent the dump and its report")) << log.front().toStdString();
    // What was sent goes.
    ASSERT_TRUE(fs::is_directory(dumpFolder)) << dumpFolder;
    for (const auto& entry : fs::directory_iterator(dumpFolder))
        EXPECT_NE(entry.path().extension(), ".dmp") << entry.path();
}

const HangUpCase kHangUps[] = {
    // The kernel hangs the terminal's program group up as soon as the helper, which leads the
    // session (as under tmux, script or ssh -t), ends with its crash; then the terminal goes.
    {"CrashedHelperLeadsTheSession",
     [](crashtest::CrashedProgram& program, const TemporaryFolder&, std::string& outDumpFolder) {
         program.UseRealReporter();
         outDumpFolder = program.DumpFolder();
         return std::vector<std::string>{program.ProgramPath(), "segv"};
     },
     [](const crashtest::CrashedProgram& program) { return program.Environment(); }},
    // The terminal's SIGHUP reaches the reporter that leads its session; nohup made it ignored.
    {"ReporterUnderNohup",
     [](crashtest::CrashedProgram& program, const TemporaryFolder& folder, std::string& outDumpFolder) {
         outDumpFolder = folder.Path();
         const std::string dump = folder.File("4f1c2d9e.dmp");
         std::ofstream(dump) << "MDMP" << std::string(60, '\0');
         program.UseRealReporter();
         const fs::path reporter = fs::path(program.ProgramPath()).parent_path() / "VelmoraCrashReporter";
         return std::vector<std::string>{"/usr/bin/nohup", reporter.string(),          "Travok_Helper", dump,
                                         "1502809",        "04 update 6 Build 1502809"};
     },
     TestEnvironment},
};

INSTANTIATE_TEST_SUITE_P(HangUps, CrashReporterTerminalTest, ::testing::ValuesIn(kHangUps),
                         [](const ::testing::TestParamInfo<HangUpCase>& info) { return info.param.name; });

}  // namespace

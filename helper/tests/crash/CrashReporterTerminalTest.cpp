// The terminal that ran a crashed helper goes away while its reporter sends: the reporter lives in a
// session of its own and sends all the same; a reporter started under nohup keeps the terminal's
// SIGHUP ignored. Each program runs as the leader of a pseudo-terminal's session, the real reporter
// sends to a local FTP peer, and the test hangs the terminal up (closes its master) while the
// reporter logs on. And a crash in a background group of a terminal that stops its background
// writers ("stty tostop") ends with the crash, the crash handler's line shown.

#include "helper/tests/crash/CrashedProgram.h"
#include "testing/FtpScriptPeer.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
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

// The texts as C strings, a null pointer after them, as posix_spawn takes a command line.
std::vector<char*> NullEnded(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs the program as the leader of a session whose controlling terminal is the pseudo-terminal (its
// standard input; output and errors go to outputPath) and waits for it and for what it leaves behind
// (a keeper process adopts those): the program's wait status.
int RunAsTerminalLeader(std::vector<std::string> arguments, std::vector<std::string> environment,
                        const PseudoTerminal& terminal, const std::string& outputPath)
{
    std::vector<char*> argv = NullEnded(arguments);
    std::vector<char*> envp = NullEnded(environment);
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

// How a program run in a background group of a terminal's session ended.
struct BackgroundEnd {
    int status = -1;
    bool stopped = false;  // it stopped instead (and was killed)
};

// Runs the program in a process group of its own (as a shell runs "program &") in the session that
// the pseudo-terminal controls, with "stty tostop" set, its standard error on the terminal; standard
// output goes to /dev/null. A stop of the program is waited for too.
BackgroundEnd RunInBackgroundGroup(std::vector<std::string> arguments, std::vector<std::string> environment,
                                   const PseudoTerminal& terminal)
{
    std::vector<char*> argv = NullEnded(arguments);
    std::vector<char*> envp = NullEnded(environment);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, terminal.Device().c_str(), O_RDWR | O_NOCTTY, 0);
    int endPipe[2];
    EXPECT_EQ(pipe2(endPipe, O_CLOEXEC), 0);
    // The shell: it leads the session, its own group in the terminal's foreground.
    const pid_t shell = fork();
    if (shell == 0) {
        close(terminal.Master());
        BackgroundEnd end;
        termios settings = {};
        const int own = setsid() < 0 ? -1 : open(terminal.Device().c_str(), O_RDWR | O_CLOEXEC);
        pid_t child = 0;
        if (own >= 0 && tcgetattr(own, &settings) == 0) {
            settings.c_lflag |= TOSTOP;
            if (tcsetattr(own, TCSANOW, &settings) == 0
                && posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0) {
                // Twenty seconds at most.
                for (int i = 0; i < 2000 && waitpid(child, &end.status, WUNTRACED | WNOHANG) == 0; ++i)
                    usleep(10000);
                end.stopped = WIFSTOPPED(end.status);
                if (end.stopped || end.status == -1) {
                    kill(child, SIGKILL);
                    waitpid(child, nullptr, 0);
                }
            }
        }
        _exit(write(endPipe[1], &end, sizeof end) == sizeof end ? 0 : 1);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(endPipe[1]);
    BackgroundEnd end;
    EXPECT_EQ(read(endPipe[0], &end, sizeof end), ssize_t(sizeof end)) << "the program did not run";
    close(endPipe[0]);
    waitpid(shell, nullptr, 0);
    return end;
}

// What the terminal showed so far.
std::string TerminalText(const PseudoTerminal& terminal)
{
    std::string text;
    char buffer[4096];
    pollfd readable = {terminal.Master(), POLLIN, 0};
    while (poll(&readable, 1, 100) > 0) {
        const ssize_t count = read(terminal.Master(), buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, size_t(count));
    }
    return text;
}

// A terminal with "stty tostop" stops the programs of its background groups that write to it
// (SIGTTOU). A helper started with "&" that crashes where its crash handler writes a line of its own
// (here no reporter is beside it) must still end with its crash: stopped, it would keep its instance
// lock and port, and no later helper could start.
TEST(CrashHandlerTerminalTest, ACrashInABackgroundGroupOfAStoppingTerminalEnds)
{
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.Device().empty()) << "no pseudo-terminal";
    crashtest::CrashedProgram program;
    fs::remove(fs::path(program.ProgramPath()).parent_path() / "VelmoraCrashReporter");
    const BackgroundEnd end =
        RunInBackgroundGroup({program.ProgramPath(), "segv"}, program.Environment(), terminal);
    EXPECT_FALSE(end.stopped) << "the crashed program stopped";
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGSEGV) << "status " << end.status;
    const std::string shown = TerminalText(terminal);
    EXPECT_NE(shown.find("but no report is made: there is no crash reporter beside the program"),
              std::string::npos)
        << shown;
}

}  // namespace

/*
 * Shared helpers for the crash tests. CrashedProgram copies the crashing program and the recording
 * reporter into a temporary app folder and gives the dumps a cache folder. Environment builds the
 * child's environment, and Run spawns the program under a keeper process that also waits for
 * everything the program leaves running, such as the reporter. The record and log readers inspect
 * what the reporter left behind. The free functions read and remove the helper log and write or
 * clear the reporter settings kept through QSettings.
 */
#include "helper/tests/crash/CrashedProgram.h"

#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/HelperLogFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

extern char** environ;

namespace crashtest {

namespace fs = std::filesystem;

namespace {

// The sanitizers' runtimes catch the crash signals themselves, unless told not to, and then end
// the process with an exit code of their own.
void LeaveCrashSignalsToTheProgram(std::vector<std::string>& environment)
{
    // The sanitizers' own crash handling is turned off for each signal the crash handler is tested
    // with.
    const std::string leave = "handle_segv=0 handle_sigbus=0 handle_sigfpe=0 handle_sigill=0 handle_abort=0";
    // Options already given stay in place; these are appended after a space. A missing variable is
    // added with just these options.
    for (const std::string name : {"ASAN_OPTIONS=", "TSAN_OPTIONS="}) {
        auto given = std::find_if(environment.begin(), environment.end(),
                                  [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
        if (given == environment.end())
            environment.push_back(name + leave);
        else
            *given += " " + leave;
    }
}

// The recording reporter's "reporter-<pid>.txt".
bool IsReporterRecord(const fs::path& path)
{
    // For example, "reporter-1234.txt" matches, while "reporter-1234.log" and "notes.txt" do not.
    return path.filename().string().rfind("reporter-", 0) == 0 && path.extension() == ".txt";
}

}  // namespace

// An empty cacheFolder means the object's own temporary cache folder holds the dumps.
CrashedProgram::CrashedProgram(const std::string& cacheFolder)
    : mCacheFolder(cacheFolder.empty() ? mCache.Path() : cacheFolder)
{
    fs::copy_file(TRAVOK_BINARY_DIR "/bin/helper_tests_CrashingProgram", ProgramPath());
    fs::copy_file(TRAVOK_BINARY_DIR "/bin/helper_tests_RecordingReporter", mApp.File("VelmoraCrashReporter"));
}

void CrashedProgram::UseRealReporter()
{
    // The recording reporter is removed first, because copy_file will not overwrite it.
    fs::remove(mApp.File("VelmoraCrashReporter"));
    fs::copy_file(TRAVOK_BINARY_DIR "/bin/VelmoraCrashReporter", mApp.File("VelmoraCrashReporter"));
    // The networking kit's library is large: a link beside the reporter does.
    fs::create_symlink(TRAVOK_BINARY_DIR "/bin/libipworks.so.20.0", mApp.File("libipworks.so.20.0"));
}

std::vector<std::string> CrashedProgram::Environment() const
{
    // The chosen cache folder comes first, and any inherited XDG_CACHE_HOME is skipped so it
    // cannot take precedence.
    std::vector<std::string> environment = {"XDG_CACHE_HOME=" + mCacheFolder};
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("XDG_CACHE_HOME=", 0) != 0)
            environment.push_back(*entry);
    LeaveCrashSignalsToTheProgram(environment);
    return environment;
}

int CrashedProgram::Run(const std::string& mode, const std::vector<std::string>& modeArguments)
{
    std::vector<std::string> environment = Environment();
    std::vector<char*> envp;
    // envp and argv point into environment and texts, which must stay alive until posix_spawn
    // returns.
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = ProgramPath();
    std::vector<std::string> texts = {program, mode};
    texts.insert(texts.end(), modeArguments.begin(), modeArguments.end());
    std::vector<char*> argvTexts;
    for (std::string& text : texts)
        argvTexts.push_back(text.data());
    argvTexts.push_back(nullptr);
    char** argv = argvTexts.data();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string errors = mApp.File("stderr.log");
    // Standard error is truncated for each run and kept for ErrorOutput.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int statusPipe[2];
    EXPECT_EQ(pipe2(statusPipe, O_CLOEXEC), 0);
    // A keeper process runs the program and adopts what the program leaves behind, so that it can
    // wait for the reporter too: it has no other children.
    const pid_t keeper = fork();
    if (keeper == 0) {
        // Once the program dies, its orphaned descendants, such as a reporter it started, are
        // reparented to the keeper instead of init.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        pid_t child = 0;
        int status = -1;
        // status stays -1 if the program could not be spawned.
        if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
            waitpid(child, &status, 0);
        // Waits for every adopted descendant until no child remains (ECHILD), retrying when a wait
        // is interrupted.
        while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        // The wait status travels through the pipe, because the keeper's exit code reports only
        // whether that write succeeded.
        _exit(write(statusPipe[1], &status, sizeof status) == sizeof status ? 0 : 1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the read sees end of file if the keeper exits without
    // writing, and does not block.
    close(statusPipe[1]);
    int status = -1;
    // The read returns only after the program and every descendant the keeper adopted have ended.
    EXPECT_EQ(read(statusPipe[0], &status, sizeof status), ssize_t(sizeof status))
        << "the program did not run";
    close(statusPipe[0]);
    int keeperStatus = 0;
    waitpid(keeper, &keeperStatus, 0);
    return status;
}

std::string CrashedProgram::ErrorOutput() const
{
    std::ifstream file(mApp.File("stderr.log"));
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool CrashedProgram::ReporterStarted() const
{
    for (const auto& entry : fs::directory_iterator(mApp.Path()))
        if (IsReporterRecord(entry.path()))
            return true;
    return false;
}

std::string CrashedProgram::WaitForReportedDump() const
{
    // Polls up to ten seconds (1000 × 10 ms). Returns the third argument, the dump path, of the
    // first record found; the result is empty if that record has fewer than three arguments or no
    // record appears.
    for (int i = 0; i < 1000; ++i) {
        for (const auto& entry : fs::directory_iterator(mApp.Path())) {
            if (!IsReporterRecord(entry.path()))
                continue;
            std::ifstream record(entry.path());
            std::vector<std::string> arguments;
            for (std::string line; std::getline(record, line);)
                if (line.rfind("arg ", 0) == 0)
                    arguments.push_back(line.substr(4));
            return arguments.size() > 2 ? arguments[2] : std::string();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

namespace {

QString HelperLogPath()
{
    return HelperLogFolder() + QLatin1Char('/') + QLatin1String(kHelperLogFileName);
}

}  // namespace

QStringList HelperLogLines()
{
    QFile file(HelperLogPath());
    // Blank lines are dropped; a log that cannot be opened gives an empty list.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                          : QStringList();
}

void RemoveHelperLog()
{
    QFile::remove(HelperLogPath());
}

void ClearReporterSettings()
{
    QSettings settings(CrashReporterSettings::kOrganization, CrashReporterSettings::kApplication);
    // sync writes the cleared store at once, so a program started next sees no settings.
    settings.clear();
    settings.sync();
}

void StoreSendingAccount(unsigned short port)
{
    using namespace CrashReporterSettings;
    QSettings settings(kOrganization, kApplication);
    settings.setValue(kReporterBehavior, kAlways);
    settings.setValue(kCrashUploadHost, "127.0.0.1");
    settings.setValue(kCrashUploadUser, "tester");
    settings.setValue(kCrashUploadPassword, "secret");
    settings.setValue(kCrashUploadPort, port);
}

}  // namespace crashtest

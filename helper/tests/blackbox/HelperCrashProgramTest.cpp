// The real Travok_Helper crashed on purpose through "QAEnableCrash": a private dump that an
// independent reader accepts, and the reporter beside the program started with its arguments.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/MinidumpReader.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// The helper copied into a folder of its own with the recording reporter beside it.
class HelperCrashProgramTest : public ::testing::Test {
protected:
    HelperCrashProgramTest()
    {
        fs::copy_file(HelperProcess::BuildProgram("Travok_Helper"), programs.File("Travok_Helper"));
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

}  // namespace

// A dump's path may be as long as the system lets a path be: a dump deep in the cache folder starts
// the reporter, and one whose path would be longer than a path may be is told the way a dump that
// could not be written is: a line on standard error and a mark for the next start's log.

#include "helper/crash/CrashDumpFolder.h"
#include "helper/tests/crash/CrashedProgram.h"
#include "testing/MinidumpReader.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QString>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using crashtest::CrashedProgram;

TEST(CrashDumpPathTest, ADumpDeepInTheCacheFolderStartsTheReporter)
{
    travok::testing::TemporaryFolder cache("crash-deep-cache");
    std::string deep = cache.Path();
    for (const char letter : {'a', 'b', 'c', 'd', 'e'})
        deep += "/" + std::string(200, letter);
    deep += "/" + std::string(20, 'f');
    fs::create_directories(deep);
    CrashedProgram program(deep);

    const int status = program.Run("segv");
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    const std::string dump = program.WaitForReportedDump();
    EXPECT_GT(dump.size(), 1100u);
    EXPECT_EQ(fs::path(dump).parent_path().string(), program.DumpFolder());
    EXPECT_NO_THROW(travok::testing::ReadMinidump(dump));
    EXPECT_EQ(program.ErrorOutput(), "");
}

TEST(CrashDumpPathTest, ADumpPathLongerThanAPathMayBeIsToldAndMarked)
{
    CrashedProgram program;
    // The callback of a dump "<4,060 bytes>/<36 bytes>.dmp", 4,101 bytes.
    ASSERT_EQ(program.Run("callback", {"4060", "36"}), 0);
    EXPECT_FALSE(program.ReporterStarted());
    const std::string id(36, 'i');
    const std::string said = program.ErrorOutput();
    EXPECT_EQ(said.rfind("Travok_Helper: the crash left the dump \"" + id + ".dmp\" in \"/fff", 0), 0u)
        << said;
    EXPECT_NE(said.find("\", but no report is made: its path is longer than a path may be\n"),
              std::string::npos)
        << said;

    std::ifstream mark(program.DumpFolder() + "/" + id + kDumpNotReportedMark);
    ASSERT_TRUE(mark.is_open());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mark), {}), "its path is longer than a path may be");
}

}  // namespace

namespace {

// A dump path that is a path, but leaves no room for the reporter's files beside it (its report, its
// waiting mark): no reporter could send it, so none is started, and the dump is told and marked.
TEST(CrashDumpPathTest, ADumpPathWithoutRoomForTheReportersFilesIsToldAndMarked)
{
    CrashedProgram program;
    // The callback of a dump "<4,050 bytes>/<36 bytes>.dmp", 4,091 bytes.
    ASSERT_EQ(program.Run("callback", {"4050", "36"}), 0);
    EXPECT_FALSE(program.ReporterStarted());
    const std::string why = "its path leaves no room for the crash reporter's files beside it";
    EXPECT_NE(program.ErrorOutput().find("\", but no report is made: " + why + "\n"), std::string::npos)
        << program.ErrorOutput();
    std::ifstream mark(program.DumpFolder() + "/" + std::string(36, 'i') + kDumpNotReportedMark);
    ASSERT_TRUE(mark.is_open());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mark), {}), why);
}

}  // namespace

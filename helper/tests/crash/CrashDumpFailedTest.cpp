// A crash whose dump cannot be written (the dump folder's disk is full, or has room for part of it):
// nothing that looks like a dump stays, no reporter starts to send it, and the crash says so in one line
// on standard error.

#include "helper/tests/crash/CrashedProgram.h"
#include "testing/SmallFileSystem.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using crashtest::CrashedProgram;

void FillTheDisk(const std::string& disk)
{
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), std::streamsize(block.size())))
        filler.flush();
}

TEST(CrashDumpFailedTest, AFullDiskLeavesNoDumpAndStartsNoReporter)
{
    travok::testing::RunOnSmallFileSystem(256 * 1024, [](const std::string& disk) {
        CrashedProgram program(disk);
        ASSERT_EQ(mkdir(program.DumpFolder().c_str(), 0700), 0);
        FillTheDisk(disk);

        const int status = program.Run("segv");
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        EXPECT_FALSE(program.ReporterStarted());
        for (const auto& entry : std::filesystem::directory_iterator(program.DumpFolder()))
            EXPECT_NE(entry.path().extension(), ".dmp") << entry.path();
        EXPECT_EQ(program.ErrorOutput(),
                  "Travok_Helper: the crash left no dump: it could not be written into \""
                      + program.DumpFolder() + "\" (is the disk full?); no report is sent\n");
    });
}

// The disk has room for a dump of the crashing thread alone, not for one of every thread: no smaller dump
// is made in its place, which would be taken for the whole. The crash is told as one without a dump.
TEST(CrashDumpFailedTest, ADiskWithRoomForTheCrashingThreadAloneLeavesNoDump)
{
    travok::testing::RunOnSmallFileSystem(384 * 1024, [](const std::string& disk) {
        CrashedProgram program(disk);
        const int status = program.Run("deep-threads");
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        EXPECT_FALSE(program.ReporterStarted());
        for (const auto& entry : std::filesystem::directory_iterator(program.DumpFolder()))
            EXPECT_NE(entry.path().extension(), ".dmp") << entry.path();
        EXPECT_EQ(program.ErrorOutput(),
                  "Travok_Helper: the crash left no dump: it could not be written into \""
                      + program.DumpFolder() + "\" (is the disk full?); no report is sent\n");
    });
}

}  // namespace

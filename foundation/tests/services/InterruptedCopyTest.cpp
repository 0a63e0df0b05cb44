#include "foundation/tests/services/FileSystemTestSupport.h"

#include "testing/ChildProcess.h"
#include "testing/KillWhileWriting.h"
#include "testing/SmallFileSystem.h"

#include <sys/stat.h>

#include <functional>
#include <vector>

using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::OtherDeviceFolder;
using filesystemtest::ReadFile;
using filesystemtest::Sorted;
using filesystemtest::SystemPath;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;
using travok::testing::KillWhileAFileGrows;
using travok::testing::MakeLargeFile;

namespace {

constexpr off_t kLargeSize = off_t(256) << 20;

off_t SizeOf(const std::string& inPath)
{
    struct stat status;
    return ::stat(inPath.c_str(), &status) == 0 ? status.st_size : -1;
}

// inTree holding "a.txt" ("a") and "sub/large" of inLargeSize bytes.
void MakeTreeWithALargeFile(const std::string& inTree, off_t inLargeSize)
{
    MakeFolder(inTree + "/sub");
    WriteFile(inTree + "/a.txt", "a");
    MakeLargeFile(inTree + "/sub/large", inLargeSize);
}

// Runs inCopy in a child process and kills it while it writes a large file into inThere; false when the copy
// ended before it could be killed.
bool KilledWhileCopying(const std::function<void()>& inCopy, const std::string& inThere)
{
    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side&) {
        inCopy();
        return 0;
    });
    const bool killed = KillWhileAFileGrows(child.Pid(), inThere, kLargeSize);
    child.Wait();
    return killed;
}

// Copies the work folder's "large" over "large" in the folder on another file system.
struct Interrupted {
    const char* name;
    std::function<void(const std::string& inWork, const std::string& inThere)> copy;
};

std::string InterruptedCaseName(const ::testing::TestParamInfo<Interrupted>& inInfo)
{
    return inInfo.param.name;
}

void PrintTo(const Interrupted& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class InterruptedCopyTest : public FileSystemTest, public ::testing::WithParamInterface<Interrupted> {};

// A copy killed half-way leaves the file it was to replace as it was, never a part under its name;
// done again it completes and takes the hidden part of the killed copy away.
TEST_P(InterruptedCopyTest, LeavesTheOldFileUnderItsName)
{
    OtherDeviceFolder there(mFolder.Path());
    if (!there.IsAvailable())
        GTEST_SKIP() << "no second file system";
    MakeLargeFile(Item("large"), kLargeSize);
    WriteFile(there.Get() + "/large", "old");
    if (!KilledWhileCopying([&] { GetParam().copy(mFolder.Path(), there.Get()); }, there.Get()))
        GTEST_SKIP() << "the copy ended before it could be killed";
    EXPECT_EQ(SizeOf(there.Get() + "/large"), off_t(3)) << "a part of the copy took the file's name";
    EXPECT_TRUE(ReadFile(there.Get() + "/large") == "old");
    EXPECT_EQ(SizeOf(Item("large")), kLargeSize);

    GetParam().copy(mFolder.Path(), there.Get());
    EXPECT_EQ(SizeOf(there.Get() + "/large"), kLargeSize);
    EXPECT_EQ(Names(there.Get()), Sorted({"large"}));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, InterruptedCopyTest,
    ::testing::Values(Interrupted{"CopyFileToPath",
                                  [](const std::string& inWork, const std::string& inThere) {
                                      GFileSystem::CopyFileToPath(SystemPath(inWork + "/large"),
                                                                  SystemPath(inThere + "/large"), true, true);
                                  }},
                      Interrupted{"CopyFile",
                                  [](const std::string& inWork, const std::string& inThere) {
                                      GPathName copy;
                                      GFileSystem::CopyFile(SystemPath(inWork + "/large"),
                                                            SystemPath(inThere), copy, true);
                                  }},
                      Interrupted{"MoveFile",
                                  [](const std::string& inWork, const std::string& inThere) {
                                      GFileSystem::MoveFile(SystemPath(inWork + "/large"),
                                                            SystemPath(inThere), true);
                                  }}),
    InterruptedCaseName);

class FailedFolderMoveTest : public FileSystemTest {};

// A folder move onto a file system that fills up leaves no part of the tree under the target's name:
// what stood there stays as it was, and so does the source.
TEST_F(FailedFolderMoveTest, LeavesNoPartUnderTheTargetsName)
{
    MakeFolder(Item("tree"));
    WriteFile(Item("tree/a.txt"), "a");
    MakeLargeFile(Item("tree/large"), off_t(4) << 20);
    for (const bool targetTaken : {false, true}) {
        SCOPED_TRACE(targetTaken ? "onto an old tree" : "onto nothing");
        travok::testing::RunOnSmallFileSystem(1 << 20, [&](const std::string& inSmall) {
            if (targetTaken) {
                MakeFolder(inSmall + "/tree");
                WriteFile(inSmall + "/tree/old.txt", "old");
            }
            GPathName moved;
            EXPECT_NE(ThrownID([&] {
                          GFileSystem::MoveFolder(ItemPath("tree"), SystemPath(inSmall), moved, true);
                      }),
                      0);
            EXPECT_EQ(Names(inSmall), targetTaken ? Sorted({"tree"}) : std::vector<std::string>());
            if (targetTaken) {
                EXPECT_EQ(Names(inSmall + "/tree"), Sorted({"old.txt"}));
            }
        });
        EXPECT_EQ(ReadFile(Item("tree/a.txt")), "a");
        EXPECT_EQ(SizeOf(Item("tree/large")), off_t(4) << 20);
    }
}

class InterruptedFolderCopyTest : public FileSystemTest {};

// A folder copy killed half-way leaves nothing under the folder's name, only its hidden part beside it;
// the next copy to the name completes and takes that part away.
TEST_F(InterruptedFolderCopyTest, LeavesNothingUnderTheFoldersName)
{
    OtherDeviceFolder there(mFolder.Path());
    if (!there.IsAvailable())
        GTEST_SKIP() << "no second file system";
    MakeTreeWithALargeFile(Item("tree"), kLargeSize);
    const auto copy = [&] {
        GPathName copied;
        GFileSystem::CopyFolder(ItemPath("tree"), SystemPath(there.Get()), copied, false);
    };
    if (!KilledWhileCopying(copy, there.Get()))
        GTEST_SKIP() << "the copy ended before it could be killed";
    const std::vector<std::string> left = Names(there.Get());
    ASSERT_EQ(left.size(), 1u) << "a part of the copy took the folder's name";
    EXPECT_EQ(left[0].rfind(".tree.copying-", 0), 0u) << left[0];

    copy();
    EXPECT_EQ(Names(there.Get()), Sorted({"tree"}));
    EXPECT_EQ(ReadFile(there.Get() + "/tree/a.txt"), "a");
    EXPECT_EQ(SizeOf(there.Get() + "/tree/sub/large"), kLargeSize);
}

// A copy merged into a folder that stands there is not all or nothing: killed half-way, it leaves the hidden
// part of the file it was copying among the folder's items. The next copy merged into the folder takes
// that part away.
TEST_F(InterruptedFolderCopyTest, AMergeTakesAwayWhatAKilledMergeLeftInTheFolder)
{
    OtherDeviceFolder there(mFolder.Path());
    if (!there.IsAvailable())
        GTEST_SKIP() << "no second file system";
    MakeTreeWithALargeFile(Item("tree"), kLargeSize);
    MakeFolder(there.Get() + "/tree/sub");
    WriteFile(there.Get() + "/tree/kept.txt", "kept");
    const auto merge = [&] {
        GPathName copied;
        GFileSystem::CopyFolder(ItemPath("tree"), SystemPath(there.Get()), copied, true);
    };
    if (!KilledWhileCopying(merge, there.Get()))
        GTEST_SKIP() << "the copy ended before it could be killed";
    const std::vector<std::string> left = Names(there.Get() + "/tree/sub");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".large.copying-", 0), 0u) << left[0];

    merge();
    EXPECT_EQ(Names(there.Get() + "/tree/sub"), Sorted({"large"}));
    EXPECT_EQ(Names(there.Get() + "/tree"), Sorted({"a.txt", "kept.txt", "sub"}));
    EXPECT_EQ(SizeOf(there.Get() + "/tree/sub/large"), kLargeSize);
}

// Where a folder copy goes: into a folder that stands there, or one the copy makes.
struct FolderCopyPlace {
    const char* name;
    const char* parent;  // in the small file system, which holds "parent"
};

std::string FolderCopyPlaceName(const ::testing::TestParamInfo<FolderCopyPlace>& inInfo)
{
    return inInfo.param.name;
}

void PrintTo(const FolderCopyPlace& inPlace, std::ostream* outStream)
{
    *outStream << inPlace.name;
}

class FailedFolderCopyTest : public FileSystemTest, public ::testing::WithParamInterface<FolderCopyPlace> {};

// A folder copy onto a file system that fills up leaves nothing under the folder's name, nor a hidden
// part beside it.
TEST_P(FailedFolderCopyTest, LeavesNothingUnderTheFoldersName)
{
    MakeTreeWithALargeFile(Item("tree"), off_t(4) << 20);
    travok::testing::RunOnSmallFileSystem(1 << 20, [&](const std::string& inSmall) {
        MakeFolder(inSmall + "/parent");
        const std::string parent = inSmall + "/" + GetParam().parent;
        GPathName copied;
        EXPECT_NE(
            ThrownID([&] { GFileSystem::CopyFolder(ItemPath("tree"), SystemPath(parent), copied, false); }),
            0);
        EXPECT_EQ(Names(parent), std::vector<std::string>());
    });
    EXPECT_EQ(ReadFile(Item("tree/a.txt")), "a");
}

INSTANTIATE_TEST_SUITE_P(Places, FailedFolderCopyTest,
                         ::testing::Values(FolderCopyPlace{"IntoAFolderThatStands", "parent"},
                                           FolderCopyPlace{"IntoAFolderItMakes", "parent/made"}),
                         FolderCopyPlaceName);

}  // namespace

#include "foundation/tests/services/FileSystemTestSupport.h"

#include "base/SharedFileSystems.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/tests/services/SystemCallStops.h"
#include "testing/FuseFileSystems.h"
#include "testing/OtherPidNamespace.h"
#include "testing/SmallFileSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::IsRename;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::ReadFile;
using filesystemtest::RenamedTo;
using filesystemtest::RunWithSystemCallStops;
using filesystemtest::SystemCallStop;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;
using filesystemtest::WritesData;

namespace {

constexpr int kMovedFiles = 20;

std::string MovedFileName(int inNumber)
{
    return "file" + std::to_string(100 + inNumber);
}

// The hidden part of the move to "srcA" in the folder; empty when there is none.
std::string MovePartIn(const std::string& inFolder)
{
    for (const std::string& name : Names(inFolder))
        if (name.rfind(".srcA.moving-", 0) == 0)
            return inFolder + "/" + name;
    return std::string();
}

class MovePartTest : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        MakeFolder(Item("srcA"));
        for (int number = 0; number < kMovedFiles; ++number)
            WriteFile(Item("srcA/" + MovedFileName(number)), "data of " + MovedFileName(number));
    }

    // Moves "srcA" into the folder in a traced child (replacing what stands there with inReplace); inAtStop
    // runs at each of its system calls while it waits. Answers what the move threw, "" when it did not,
    // "killed" when it did not end.
    std::string MoveTraced(const std::string& inFolder, bool inReplace,
                           const std::function<void(const SystemCallStop&)>& inAtStop)
    {
        const int moved = RunWithSystemCallStops(
            [&] {
                try {
                    GPathName newPath;
                    GFileSystem::MoveFolder(ItemPath("srcA"), SystemPath(inFolder), newPath, inReplace);
                    return 0;
                } catch (const GException& failure) {
                    std::ofstream(mFailure.File("failure")) << FullMessage(failure);
                    return 1;
                }
            },
            inAtStop);
        if (moved < 0)
            return "killed";
        return moved == 0 ? std::string() : ReadFile(mFailure.File("failure"));
    }

    // Moves "srcA" into the folder while inMeanwhile runs at the inAt-th data the move writes.
    std::string MoveWhile(const std::string& inFolder, int inAt, const std::function<void()>& inMeanwhile)
    {
        int writes = 0;
        const std::string failure = MoveTraced(inFolder, false, [&](const SystemCallStop& inStop) {
            if (WritesData(inStop) && !inStop.returning && ++writes == inAt)
                inMeanwhile();
        });
        EXPECT_GE(writes, inAt) << "the move wrote less than expected";
        return failure;
    }

    struct KilledMove {
        std::string failure;  // as MoveTraced answers it
        bool placed = false;  // whether the copy had taken the name "srcA"
    };

    // Moves "srcA" into the folder and kills the move once its copy stands there as "srcA" and half the
    // source's files are removed.
    KilledMove MoveKilledWhileItsSourceGoes(const std::string& inFolder, bool inReplace)
    {
        KilledMove move;
        int removals = 0;
        move.failure = MoveTraced(inFolder, inReplace, [&](const SystemCallStop& inStop) {
            if (inStop.returning)
                return;
            if (IsRename(inStop) && RenamedTo(inStop) == inFolder + "/srcA")
                move.placed = true;
            else if (move.placed && inStop.number == SYS_unlinkat && ++removals == kMovedFiles / 2)
                ::kill(inStop.process, SIGKILL);
        });
        return move;
    }

    void ExpectWholeAt(const std::string& inFolder) const
    {
        std::vector<std::string> names;
        for (int number = 0; number < kMovedFiles; ++number) {
            names.push_back(MovedFileName(number));
            EXPECT_EQ(ReadFile(inFolder + "/" + MovedFileName(number)), "data of " + MovedFileName(number));
        }
        EXPECT_EQ(Names(inFolder), names);
    }

    travok::testing::TemporaryFolder mFailure;
};

// One share mounted twice stands for one share reached from two machines: a copy or move to the same name
// from the other machine, whose processes and locks this one cannot see, leaves the part of a move that
// runs here alone, and the move completes.
TEST_F(MovePartTest, ALivePartIsNotCollectedFromAnotherMachine)
{
    travok::testing::RunOnFolderMountedTwice([&](const std::string& inHere, const std::string& inThere) {
        int collected = -1;
        const std::string failure = MoveWhile(inHere, kMovedFiles / 2, [&] {
            collected = travok::testing::RunInOtherPidNamespace([&] {
                PMacHiddenParts::ClearLeftoversOf(inThere + "/srcA");
                return 0;
            });
        });
        if (collected == travok::testing::kNoPidNamespace)
            GTEST_SKIP() << "this process may not make a PID namespace";
        EXPECT_EQ(failure, "");
        ExpectWholeAt(inThere + "/srcA");
        EXPECT_EQ(Names(inThere), std::vector<std::string>{"srcA"});
    });
    EXPECT_FALSE(filesystemtest::Exists(Item("srcA")));
}

// Items taken from the move's part while it copies (by a program that mistook it for a leftover) are
// missing from the tree it placed: the move fails naming what is missing, keeps its source whole and takes
// its incomplete copy away again.
TEST_F(MovePartTest, AMoveWhosePlacedTreeLacksWhatItCopiedKeepsItsSource)
{
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        std::string taken;
        const std::string failure = MoveWhile(inVolume, kMovedFiles / 2, [&] {
            const std::string part = MovePartIn(inVolume);
            ASSERT_FALSE(part.empty());
            taken = Names(part).front();
            std::filesystem::remove(part + "/" + taken);
        });
        ASSERT_FALSE(taken.empty());
        EXPECT_NE(failure.find(Item("srcA/" + taken)), std::string::npos) << failure;
        EXPECT_EQ(Names(inVolume), std::vector<std::string>());
    });
    ExpectWholeAt(Item("srcA"));
}

// Files of the source saved in place while the move copies them (their sizes kept, as an editor that
// rewrites a record does): what was copied before holds the old bytes, so the move fails naming a file
// that "changed while it was moved", keeps the saved source and takes its copy away again.
TEST_F(MovePartTest, FilesSavedInPlaceWhileTheMoveCopiesKeepTheSource)
{
    // Dated long ago, so that a save now shows in the modification time however coarse the clock.
    const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    for (int number = 0; number < kMovedFiles; ++number)
        ASSERT_EQ(::utimensat(AT_FDCWD, Item("srcA/" + MovedFileName(number)).c_str(), longAgo, 0), 0);
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        const std::string failure = MoveWhile(inVolume, kMovedFiles / 2, [&] {
            for (int number = 0; number < kMovedFiles; ++number) {
                const int file = ::open(Item("srcA/" + MovedFileName(number)).c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(file, 0);
                EXPECT_EQ(::pwrite(file, "DATA", 4, 0), 4);
                ::close(file);
            }
        });
        EXPECT_NE(failure.find("changed while it was moved"), std::string::npos) << failure;
        EXPECT_EQ(Names(inVolume), std::vector<std::string>());
    });
    for (int number = 0; number < kMovedFiles; ++number)
        EXPECT_EQ(ReadFile(Item("srcA/" + MovedFileName(number))), "DATA of " + MovedFileName(number));
}

// A move killed while its source goes leaves the old state or the new one, never a source that lost some of
// its items under its own name: the source is whole where it was, or it took a hidden name and its copy
// stands whole; the leftovers' collection then removes what stayed of it, and of what the copy replaced.
TEST_F(MovePartTest, AMoveKilledWhileItsSourceGoesLeavesNoPartOfItUnderItsName)
{
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        MakeFolder(inVolume + "/srcA");
        WriteFile(inVolume + "/srcA/old.txt", "old");
        const KilledMove move = MoveKilledWhileItsSourceGoes(inVolume, true);
        EXPECT_EQ(move.failure, "killed");
        ASSERT_TRUE(move.placed);
        EXPECT_FALSE(Exists(Item("srcA")));
        PMacHiddenParts::ClearLeftoversOf(Item("srcA"));
        PMacHiddenParts::ClearLeftoversOf(inVolume + "/srcA");
        EXPECT_EQ(Names(mFolder.Path()), std::vector<std::string>());
        ExpectWholeAt(inVolume + "/srcA");
        EXPECT_EQ(Names(inVolume), std::vector<std::string>{"srcA"});
    });
}

// What a move killed while its source went left of that source under its hidden name goes with the next
// copy into its folder, whatever that copy's name: its copy stood whole.
TEST_F(MovePartTest, AKilledMovesHalfRemovedSourceGoesWithTheNextCopyIntoItsFolder)
{
    WriteFile(mFailure.File("other"), "other");
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        ASSERT_EQ(MoveKilledWhileItsSourceGoes(inVolume, false).failure, "killed");
        ASSERT_EQ(Names(mFolder.Path()).size(), 1u);
        GFileSystem::CopyFileToPath(SystemPath(mFailure.File("other")), ItemPath("other"), false, false);
        EXPECT_EQ(Names(mFolder.Path()), std::vector<std::string>{"other"});
        ExpectWholeAt(inVolume + "/srcA");
    });
}

// The check before a move's source goes reads the folders of the placed tree's own listings: through
// fusefat, whose rename of a folder empties it, the kernel's cache of the driver's names still finds the
// items there, and the placed tree would pass for whole.
TEST_F(MovePartTest, ThePlacedTreeIsJudgedByItsFoldersListings)
{
    const PMacFolderWalk::SourceStamps stamps(Item("srcA"));
    travok::testing::RunOnFatFileSystem([&](const std::string& inFat) {
        // Each file looked at once it is written, as a copy does when it sets its dates: the kernel keeps
        // what the driver answered.
        MakeFolder(inFat + "/.srcA.moving");
        for (int number = 0; number < kMovedFiles; ++number) {
            const std::string file = inFat + "/.srcA.moving/" + MovedFileName(number);
            WriteFile(file, "data of " + MovedFileName(number));
            ASSERT_TRUE(Exists(file));
        }
        ASSERT_EQ(::rename((inFat + "/.srcA.moving").c_str(), (inFat + "/srcA").c_str()), 0);
        ASSERT_TRUE(Exists(inFat + "/srcA/" + MovedFileName(0)))
            << "the kernel forgot the names fusefat lost";
        std::string said;
        try {
            PMacFolderWalk::CheckMovedCopy(Item("srcA"), inFat + "/srcA", stamps);
        } catch (const GException& failure) {
            said = FullMessage(failure);
        }
        EXPECT_NE(said.find("the copy placed there lacks \"" + Item("srcA/")), std::string::npos) << said;
    });
}

// sshfs reports a file's change time as its modification time: a moved file's part dated back to its
// source's date before it was whole would look left there a day ago, and another machine's collection would
// remove it. On such a share the part keeps its own times until it has taken its name, which then has the
// source's date.
TEST_F(MovePartTest, AMovedFilesPartOnAShareLooksFreshUntilItIsPlaced)
{
    WriteFile(Item("doc.txt"), "moved");
    const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Item("doc.txt").c_str(), longAgo, 0), 0);
    travok::testing::RunOnFileSystemReportingChangeAsModification([&](const std::string& inShare) {
        int parts = 0;
        int partsLookingLeft = 0;
        const int moved = RunWithSystemCallStops(
            [&] {
                GFileSystem::MoveFile(ItemPath("doc.txt"), SystemPath(inShare), false);
                return 0;
            },
            [&](const SystemCallStop& inStop) {
                if (inStop.returning || (inStop.number != SYS_fsync && !IsRename(inStop)))
                    return;
                const int share = ::open(inShare.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                for (const std::string& name : Names(inShare)) {
                    if (name.rfind(".doc.txt.moving-", 0) != 0)
                        continue;
                    ++parts;
                    partsLookingLeft += travok::shared::HasStayedQuiet(share, name.c_str()) ? 1 : 0;
                }
                ::close(share);
            });
        EXPECT_EQ(moved, 0);
        EXPECT_GT(parts, 0);
        EXPECT_EQ(partsLookingLeft, 0);
        struct stat placed {};
        ASSERT_EQ(::stat((inShare + "/doc.txt").c_str(), &placed), 0);
        EXPECT_EQ(placed.st_mtim.tv_sec, longAgo[1].tv_sec);
        EXPECT_EQ(ReadFile(inShare + "/doc.txt"), "moved");
    });
}

// A share that refuses no-replace renames sets a moved file aside by a new link, and sshfs numbers that link
// as another file: the set-aside source is still the file that was copied, never one "changed while it was
// moved".
TEST_F(MovePartTest, AFileMovedOffAShareThatRenumbersLinksIsMoved)
{
    travok::testing::RunOnFileSystemReportingChangeAsModification([&](const std::string& inShare) {
        WriteFile(inShare + "/doc.txt", "on the share");
        GPathName moved;
        std::string said;
        try {
            GFileSystem::MoveFile(SystemPath(inShare + "/doc.txt"), SystemPath(mFolder.Path()), moved, false);
        } catch (const GException& failure) {
            said = FullMessage(failure);
        }
        EXPECT_EQ(said, "");
        EXPECT_EQ(ReadFile(Item("doc.txt")), "on the share");
        EXPECT_FALSE(Exists(inShare + "/doc.txt"));
        EXPECT_EQ(Names(inShare), std::vector<std::string>{});
    });
}

}  // namespace

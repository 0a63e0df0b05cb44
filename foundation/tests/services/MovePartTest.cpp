#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/PMacHiddenParts.h"
#include "foundation/tests/services/SystemCallStops.h"
#include "testing/FuseFileSystems.h"
#include "testing/OtherPidNamespace.h"
#include "testing/SmallFileSystem.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::ReadFile;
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

    // Moves "srcA" into the folder in a traced child, which waits while inMeanwhile runs at the inAt-th data
    // it writes. Answers what the move threw, "" when it did not.
    std::string MoveWhile(const std::string& inFolder, int inAt, const std::function<void()>& inMeanwhile)
    {
        int writes = 0;
        const int moved = RunWithSystemCallStops(
            [&] {
                try {
                    GPathName newPath;
                    GFileSystem::MoveFolder(ItemPath("srcA"), SystemPath(inFolder), newPath, false);
                    return 0;
                } catch (const GException& failure) {
                    std::ofstream(mFailure.File("failure")) << FullMessage(failure);
                    return 1;
                }
            },
            [&](const SystemCallStop& inStop) {
                if (WritesData(inStop) && !inStop.returning && ++writes == inAt)
                    inMeanwhile();
            });
        EXPECT_GE(writes, inAt) << "the move wrote less than expected";
        return moved == 0 ? std::string() : ReadFile(mFailure.File("failure"));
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

}  // namespace

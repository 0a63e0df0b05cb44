#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/tests/services/SystemCallStops.h"
#include "testing/SmallFileSystem.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::IsRename;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::ReadFile;
using filesystemtest::RunWithSystemCallStops;
using filesystemtest::SystemCallStop;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

// A move not asked to replace, of the item "srcA" in a folder into a folder on another file system, and
// what comes at the target while it copies: another move of another "srcA", or an item another program
// saved there.
struct RacedMove {
    const char* name;
    bool folder;
    bool otherMove;
};

void PrintTo(const RacedMove& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class ConcurrentMoveTest : public FileSystemTest, public ::testing::WithParamInterface<RacedMove> {
protected:
    // "srcA" in the folder, holding (or being) the text.
    void MakeItem(const std::string& inFolder, const std::string& inText) const
    {
        MakeFolder(inFolder);
        if (GetParam().folder) {
            MakeFolder(inFolder + "/srcA");
            WriteFile(inFolder + "/srcA/file", inText);
        } else {
            WriteFile(inFolder + "/srcA", inText);
        }
    }

    std::string TextOf(const std::string& inFolder) const
    {
        return ReadFile(inFolder + (GetParam().folder ? "/srcA/file" : "/srcA"));
    }

    void Move(const std::string& inFolder, const std::string& inDestination) const
    {
        GPathName moved;
        if (GetParam().folder)
            GFileSystem::MoveFolder(SystemPath(inFolder + "/srcA"), SystemPath(inDestination), moved, false);
        else
            GFileSystem::MoveFile(SystemPath(inFolder + "/srcA"), SystemPath(inDestination), moved, false);
    }
};

// The move of "a/srcA" waits just before its copy takes the name; meanwhile the other item comes. The move
// fails naming the target and keeps its source whole; what came stays, and nothing hidden is left.
TEST_P(ConcurrentMoveTest, KeepsItsSourceAndWhatCameAtTheTargetMeanwhile)
{
    MakeItem(Item("a"), "from a");
    MakeItem(Item("b"), "from b");
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        bool came = false;
        const int moved = RunWithSystemCallStops(
            [&] {
                try {
                    Move(Item("a"), inVolume);
                    return 0;
                } catch (const GException& failure) {
                    std::ofstream(Item("failure")) << FullMessage(failure);
                    return 1;
                }
            },
            [&](const SystemCallStop& inStop) {
                if (!IsRename(inStop) || inStop.returning || came)
                    return;
                came = true;
                if (GetParam().otherMove)
                    Move(Item("b"), inVolume);
                else
                    MakeItem(inVolume, "saved meanwhile");
            });
        ASSERT_TRUE(came) << "the move never placed its copy";
        EXPECT_EQ(moved, 1);
        const std::string failure = ReadFile(Item("failure"));
        EXPECT_NE(failure.find(inVolume + "/srcA"), std::string::npos) << failure;
        EXPECT_EQ(TextOf(inVolume), GetParam().otherMove ? "from b" : "saved meanwhile");
        EXPECT_EQ(Names(inVolume), std::vector<std::string>{"srcA"});
    });
    EXPECT_EQ(TextOf(Item("a")), "from a");
}

INSTANTIATE_TEST_SUITE_P(Moves, ConcurrentMoveTest,
                         ::testing::Values(RacedMove{"FolderAndAnotherMove", true, true},
                                           RacedMove{"FolderAndASavedFolder", true, false},
                                           RacedMove{"FileAndAnotherMove", false, true},
                                           RacedMove{"FileAndASavedFile", false, false}),
                         [](const ::testing::TestParamInfo<RacedMove>& inInfo) { return inInfo.param.name; });

}  // namespace

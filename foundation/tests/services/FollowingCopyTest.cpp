#include "foundation/tests/services/FileSystemTestSupport.h"

#include <functional>

using filesystemtest::FileSystemTest;
using filesystemtest::IsLink;
using filesystemtest::MakeFolder;
using filesystemtest::MakeLink;
using filesystemtest::Names;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

// A folder copy that follows links, of "tree" in the work folder into "out/tree".
struct FollowingCopy {
    const char* name;
    std::function<void(const std::string& inWork)> copy;
    // What becomes of "sub/up", the link back up to the tree: the names in the copy of "sub".
    std::vector<std::string> subNames;
};

void PrintTo(const FollowingCopy& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

std::string FollowingCopyName(const ::testing::TestParamInfo<FollowingCopy>& inInfo)
{
    return inInfo.param.name;
}

class FollowingCopyTest : public FileSystemTest, public ::testing::WithParamInterface<FollowingCopy> {};

// Links are followed: a link to a file becomes a copy of the file, a link to a folder outside the tree a
// copy of that folder. A link back up to a folder being copied is not followed again (a copy of the
// folder keeps it as the link it is, a copy of contents leaves it out), and the folders beside it are
// copied whole.
TEST_P(FollowingCopyTest, FollowsLinksButNeverBackUp)
{
    MakeFolder(Item("tree/sub/deeper"));
    MakeFolder(Item("outside"));
    MakeFolder(Item("out/tree"));
    WriteFile(Item("tree/a.txt"), "a");
    WriteFile(Item("tree/sub/deeper/x.txt"), "x");
    WriteFile(Item("outside/o.txt"), "o");
    MakeLink("..", Item("tree/sub/up"));
    MakeLink("a.txt", Item("tree/to-a"));
    MakeLink(Item("outside"), Item("tree/to-outside"));

    GetParam().copy(mFolder.Path());

    EXPECT_EQ(Names(Item("out/tree")), std::vector<std::string>({"a.txt", "sub", "to-a", "to-outside"}));
    EXPECT_EQ(Names(Item("out/tree/sub")), GetParam().subNames);
    EXPECT_EQ(ReadFile(Item("out/tree/sub/deeper/x.txt")), "x");
    EXPECT_FALSE(IsLink(Item("out/tree/to-a")));
    EXPECT_EQ(ReadFile(Item("out/tree/to-a")), "a");
    EXPECT_FALSE(IsLink(Item("out/tree/to-outside")));
    EXPECT_EQ(ReadFile(Item("out/tree/to-outside/o.txt")), "o");
    if (GetParam().subNames.size() == 2) {
        EXPECT_TRUE(IsLink(Item("out/tree/sub/up")));
    }
}

const FollowingCopy kFollowingCopies[] = {
    {"CopyFolder",
     [](const std::string& inWork) {
         GPathName copy;
         GFileSystem::CopyFolder(SystemPath(inWork + "/tree"), SystemPath(inWork + "/out"), copy, true);
     },
     {"deeper", "up"}},
    {"CopyFolderContents",
     [](const std::string& inWork) {
         GFileSystem::CopyFolderContents(SystemPath(inWork + "/tree"), SystemPath(inWork + "/out/tree"),
                                         true);
     },
     {"deeper"}},
};

INSTANTIATE_TEST_SUITE_P(Copies, FollowingCopyTest, ::testing::ValuesIn(kFollowingCopies), FollowingCopyName);

}  // namespace

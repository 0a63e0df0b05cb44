#include "FileSystemTestSupport.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/services/GFileSystemIterator.h"

using namespace filesystemtest;

namespace {

class FolderIteratorTest : public FileSystemTest {
protected:
    // root: file.txt, .hidden, sub/inner.txt, .secret/deep.txt, alias -> target, target/t.txt, filelink ->
    // file.txt
    void SetUp() override
    {
        FileSystemTest::SetUp();
        MakeFolder(Item("root/sub"));
        MakeFolder(Item("root/.secret"));
        MakeFolder(Item("target/tsub"));
        WriteFile(Item("root/file.txt"), "");
        WriteFile(Item("root/.hidden"), "");
        WriteFile(Item("root/sub/inner.txt"), "");
        WriteFile(Item("root/.secret/deep.txt"), "");
        WriteFile(Item("target/t.txt"), "");
        MakeLink(Item("target"), Item("root/alias"));
        MakeLink(Item("root/file.txt"), Item("root/filelink"));
    }

    std::vector<std::string> Walk(const std::string& inFolder, int32 inReport, int32 inRecurse)
    {
        std::vector<std::string> items;
        for (GFileSystemIterator walk(Path(inFolder), inReport, inRecurse);
             walk != GFileSystemIterator::End(); walk.Next()) {
            std::string text = Text(*walk.GetCurrent());
            items.push_back(text.substr(mFolder.Path().size() + 1));
        }
        return items;
    }
};

TEST_F(FolderIteratorTest, ReportMasksWithoutDescent)
{
    EXPECT_EQ(Sorted(Walk(Item("root"), -1, 0)), Sorted({"root/file.txt", "root/.hidden", "root/sub",
                                                         "root/.secret", "root/alias", "root/filelink"}));
    EXPECT_EQ(Walk(Item("root"), 1, 0), std::vector<std::string>{"root/file.txt"});
    EXPECT_EQ(Sorted(Walk(Item("root"), 4, 0)), Sorted({"root/alias", "root/filelink"}));
    EXPECT_EQ(Sorted(Walk(Item("root"), 2 | 8, 0)), Sorted({"root/sub", "root/.secret"}));
    EXPECT_TRUE(Walk(Item("root"), 0, 0).empty());
}

TEST_F(FolderIteratorTest, DescentReportsFoldersBeforeTheirItemsAndSkipsHiddenFolders)
{
    std::vector<std::string> items = Walk(Item("root"), 3, 2);
    EXPECT_EQ(Sorted(items), Sorted({"root/file.txt", "root/sub", "root/sub/inner.txt"}));
    auto folder = std::find(items.begin(), items.end(), "root/sub");
    ASSERT_NE(folder, items.end());
    EXPECT_EQ(*(folder + 1), "root/sub/inner.txt");

    EXPECT_EQ(Sorted(Walk(Item("root"), 1 | 8, 2 | 8)),
              Sorted({"root/file.txt", "root/.hidden", "root/sub/inner.txt", "root/.secret/deep.txt"}));
}

TEST_F(FolderIteratorTest, FollowingAliasesReportsTheirTargets)
{
    std::vector<std::string> items = Walk(Item("root"), 2, 6);
    EXPECT_EQ(Sorted(items), Sorted({"root/sub", "target", "target/tsub"}));
    auto target = std::find(items.begin(), items.end(), "target");
    ASSERT_NE(target, items.end());
    EXPECT_EQ(*(target + 1), "target/tsub");
    // A folder reached through a link lists the target's items.
    EXPECT_EQ(Sorted(Walk(Item("root/alias"), 1, 0)), Sorted({"target/t.txt"}));
}

TEST_F(FolderIteratorTest, LinkCyclesEndTheWalk)
{
    MakeLink(Item("root"), Item("root/sub/up"));
    MakeLink(Item("root/sub"), Item("target/back"));
    std::vector<std::string> items = Walk(Item("root"), -1, 2 | 4 | 8);
    EXPECT_LT(items.size(), 50u);
    EXPECT_NE(std::find(items.begin(), items.end(), "root/sub/up"), items.end());
}

TEST_F(FolderIteratorTest, EmptyFoldersFilesAndEndIteratorsCompareEqual)
{
    MakeFolder(Item("empty"));
    GFileSystemIterator empty(ItemPath("empty"), -1, 0);
    EXPECT_TRUE(empty == GFileSystemIterator::End());
    GFileSystemIterator file(ItemPath("root/file.txt"), -1, 0);
    EXPECT_TRUE(file == GFileSystemIterator::End());
    GFileSystemIterator missing(ItemPath("missing"), -1, 0);
    EXPECT_FALSE(missing.IsValid());
    GFileSystemIterator walking(ItemPath("root"), -1, 0);
    EXPECT_TRUE(walking != GFileSystemIterator::End());
    EXPECT_EQ(ThrownID([] { GFileSystemIterator relative(GPathName("root"), -1, 0); }),
              GErrorID::kInvalidPath);
}

}  // namespace

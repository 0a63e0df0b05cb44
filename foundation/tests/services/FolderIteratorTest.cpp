/*
 * Checks GFileSystemIterator's report and recurse masks over a fixed tree of plain, hidden, nested
 * and linked items, plus link cycles added by one test. Walk drives the iterator from construction
 * until it equals End(), calling Next at each step. It records each current path relative to the
 * work folder, so expectations read as short names. Most checks sort their results, since the
 * tests do not depend on listing order, and order is checked only where a folder must come before
 * its contents.
 */
#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/services/GFileSystemIterator.h"

using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::MakeLink;
using filesystemtest::Sorted;
using filesystemtest::SystemPath;
using filesystemtest::SystemText;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;
using Mask = GFolderItemMask;

namespace {

class FolderIteratorTest : public FileSystemTest {
protected:
    // root: file.txt, .hidden, sub/inner.txt, .secret/deep.txt, alias -> target, target/t.txt, filelink ->
    // file.txt
    void SetUp() override
    {
        // The base SetUp runs first, so the library tables are ready before the tree is built.
        FileSystemTest::SetUp();
        MakeFolder(Item("root/sub"));
        MakeFolder(Item("root/.secret"));
        MakeFolder(Item("target/tsub"));
        WriteFile(Item("root/file.txt"), "");
        WriteFile(Item("root/.hidden"), "");
        WriteFile(Item("root/sub/inner.txt"), "");
        WriteFile(Item("root/.secret/deep.txt"), "");
        WriteFile(Item("target/t.txt"), "");
        // Both links point at absolute paths inside the work folder.
        MakeLink(Item("target"), Item("root/alias"));
        MakeLink(Item("root/file.txt"), Item("root/filelink"));
    }

    std::vector<std::string> Walk(const std::string& inFolder, int32 inReport, int32 inRecurse)
    {
        std::vector<std::string> items;
        for (GFileSystemIterator walk(SystemPath(inFolder), inReport, inRecurse);
             walk != GFileSystemIterator::End(); walk.Next()) {
            std::string text = SystemText(*walk.GetCurrent());
            // Strips the work folder and its slash, so an item reached through a link shows up
            // under the target's path, such as target/t.txt.
            items.push_back(text.substr(mFolder.Path().size() + 1));
        }
        return items;
    }
};

TEST_F(FolderIteratorTest, ReportMasksWithoutDescent)
{
    EXPECT_EQ(
        Sorted(Walk(Item("root"), Mask::kAll, Mask::kNone)),
        Sorted({"root/file.txt", "root/.hidden", "root/sub", "root/.secret", "root/alias", "root/filelink"}));
    // kFiles alone leaves out the hidden file and the link to a file, so only file.txt remains.
    EXPECT_EQ(Walk(Item("root"), Mask::kFiles, Mask::kNone), std::vector<std::string>{"root/file.txt"});
    EXPECT_EQ(Sorted(Walk(Item("root"), Mask::kAliases, Mask::kNone)),
              Sorted({"root/alias", "root/filelink"}));
    EXPECT_EQ(Sorted(Walk(Item("root"), Mask::kFolders | Mask::kHidden, Mask::kNone)),
              Sorted({"root/sub", "root/.secret"}));
    // An empty report mask yields nothing, even though the folder has items.
    EXPECT_TRUE(Walk(Item("root"), Mask::kNone, Mask::kNone).empty());
}

TEST_F(FolderIteratorTest, DescentReportsFoldersBeforeTheirItemsAndSkipsHiddenFolders)
{
    std::vector<std::string> items = Walk(Item("root"), Mask::kFiles | Mask::kFolders, Mask::kFolders);
    EXPECT_EQ(Sorted(items), Sorted({"root/file.txt", "root/sub", "root/sub/inner.txt"}));
    auto folder = std::find(items.begin(), items.end(), "root/sub");
    ASSERT_NE(folder, items.end());
    // Descent is depth-first: inner.txt comes directly after its folder.
    EXPECT_EQ(*(folder + 1), "root/sub/inner.txt");

    // With kHidden in both masks, the hidden file and the contents of .secret are included.
    EXPECT_EQ(Sorted(Walk(Item("root"), Mask::kFiles | Mask::kHidden, Mask::kFolders | Mask::kHidden)),
              Sorted({"root/file.txt", "root/.hidden", "root/sub/inner.txt", "root/.secret/deep.txt"}));
    // Descent without the hidden bit reports a hidden folder but does not enter it.
    EXPECT_EQ(Sorted(Walk(Item("root"), Mask::kAll, Mask::kFolders)),
              Sorted({"root/file.txt", "root/.hidden", "root/sub", "root/sub/inner.txt", "root/.secret",
                      "root/alias", "root/filelink"}));
}

TEST_F(FolderIteratorTest, FollowingAliasesReportsTheirTargets)
{
    std::vector<std::string> items = Walk(Item("root"), Mask::kFolders, Mask::kFolders | Mask::kAliases);
    // Following aliases on descent reports the alias under its target folder's path and enters it,
    // so tsub follows target.
    EXPECT_EQ(Sorted(items), Sorted({"root/sub", "target", "target/tsub"}));
    auto target = std::find(items.begin(), items.end(), "target");
    ASSERT_NE(target, items.end());
    EXPECT_EQ(*(target + 1), "target/tsub");
    // A folder reached through a link lists the target's items.
    EXPECT_EQ(Sorted(Walk(Item("root/alias"), Mask::kFiles, Mask::kNone)), Sorted({"target/t.txt"}));
}

TEST_F(FolderIteratorTest, LinkCyclesEndTheWalk)
{
    // up points back to root and back points to sub, which forms cycles through two links.
    MakeLink(Item("root"), Item("root/sub/up"));
    MakeLink(Item("root/sub"), Item("target/back"));
    std::vector<std::string> items =
        Walk(Item("root"), Mask::kAll, Mask::kFolders | Mask::kAliases | Mask::kHidden);
    // The bound shows only that the walk ends; the cycle link itself is still reported as an item.
    EXPECT_LT(items.size(), 50u);
    EXPECT_NE(std::find(items.begin(), items.end(), "root/sub/up"), items.end());
}

TEST_F(FolderIteratorTest, EmptyFoldersFilesAndEndIteratorsCompareEqual)
{
    MakeFolder(Item("empty"));
    GFileSystemIterator empty(ItemPath("empty"), Mask::kAll, Mask::kNone);
    // An empty folder and a plain file both give an iterator that is already at End().
    EXPECT_TRUE(empty == GFileSystemIterator::End());
    GFileSystemIterator file(ItemPath("root/file.txt"), Mask::kAll, Mask::kNone);
    EXPECT_TRUE(file == GFileSystemIterator::End());
    GFileSystemIterator missing(ItemPath("missing"), Mask::kAll, Mask::kNone);
    // A missing path yields an invalid iterator rather than a throw, while a relative path throws
    // kInvalidPath.
    EXPECT_FALSE(missing.IsValid());
    GFileSystemIterator walking(ItemPath("root"), Mask::kAll, Mask::kNone);
    EXPECT_TRUE(walking != GFileSystemIterator::End());
    EXPECT_EQ(ThrownID([] { GFileSystemIterator relative(GPathName("root"), Mask::kAll, Mask::kNone); }),
              GErrorID::kInvalidPath);
}

}  // namespace

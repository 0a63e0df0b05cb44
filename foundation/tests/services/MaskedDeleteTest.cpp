/*
 * Exercises the masked deletes and the folder copies of GFileSystem on a small tree. The tree
 * holds visible and dot-named files, a dot-named folder, nested subfolders and a link to a folder
 * outside it. Each test builds its own items in the fixture's work folder, runs one or more calls,
 * and checks by name which items remain. The delete tests pair a mask of what may be deleted with
 * a mask of what may be entered. They check both the boolean answer and that the folder behind the
 * link keeps its contents.
 */
#include "foundation/core/GErrorIDs.h"

#include "foundation/tests/services/FileSystemTestSupport.h"

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::IsLink;
using filesystemtest::MakeFolder;
using filesystemtest::MakeLink;
using filesystemtest::Names;
using filesystemtest::ReadFile;
using filesystemtest::Sorted;
using filesystemtest::SystemText;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;
using Mask = GFolderItemMask;

namespace {

class MaskedDeleteTest : public FileSystemTest {
protected:
    // "tree" holds visible.txt, .hidden.txt, .DS_Store, a dot-named folder with a file,
    // sub/deeper/leaf.txt, and folder-alias. folder-alias is a link to the sibling "outside",
    // which holds keep.txt, so any delete that followed the link would show as keep.txt going.
    void MakeTree()
    {
        MakeFolder(Item("tree/sub/deeper"));
        MakeFolder(Item("tree/.hiddenfolder"));
        MakeFolder(Item("outside"));
        WriteFile(Item("tree/visible.txt"), "");
        WriteFile(Item("tree/.hidden.txt"), "");
        WriteFile(Item("tree/.DS_Store"), "");
        WriteFile(Item("tree/sub/deeper/leaf.txt"), "");
        WriteFile(Item("tree/.hiddenfolder/inside.txt"), "");
        WriteFile(Item("outside/keep.txt"), "");
        MakeLink(Item("outside"), Item("tree/folder-alias"));
    }
};

TEST_F(MaskedDeleteTest, FilesOnlyKeepsHiddenItemsAndFolders)
{
    MakeTree();
    // With only files deletable and nothing entered, visible.txt and .DS_Store are expected to go
    // while .hidden.txt stays. The call answers false here, where items remain.
    EXPECT_FALSE(GFileSystem::DeleteFolderContents(ItemPath("tree"), Mask::kFiles, Mask::kNone));
    EXPECT_EQ(Names(Item("tree")), Sorted({".hidden.txt", ".hiddenfolder", "folder-alias", "sub"}));
}

TEST_F(MaskedDeleteTest, EverythingEmptiesTheTreeButNeverFollowsFolderAliases)
{
    MakeTree();
    EXPECT_TRUE(
        GFileSystem::DeleteFolderContents(ItemPath("tree"), Mask::kAll, Mask::kFolders | Mask::kHidden));
    EXPECT_TRUE(Names(Item("tree")).empty());
    EXPECT_TRUE(Exists(Item("outside/keep.txt")));
}

TEST_F(MaskedDeleteTest, WithoutHiddenBitHiddenItemsStay)
{
    MakeTree();
    // Without kHidden in the delete mask, the dot-named file and folder stay, and nothing inside
    // the hidden folder is touched, even though kFolders lets the walk enter folders.
    EXPECT_FALSE(GFileSystem::DeleteFolderContents(
        ItemPath("tree"), Mask::kFiles | Mask::kFolders | Mask::kAliases, Mask::kFolders));
    EXPECT_EQ(Names(Item("tree")), Sorted({".hidden.txt", ".hiddenfolder"}));
    EXPECT_TRUE(Exists(Item("tree/.hiddenfolder/inside.txt")));
    EXPECT_TRUE(Exists(Item("outside/keep.txt")));
}

TEST_F(MaskedDeleteTest, SubfolderNotEnteredGoesOnlyWhenItHoldsNothing)
{
    MakeFolder(Item("tree/empty"));
    MakeFolder(Item("tree/store"));
    WriteFile(Item("tree/store/.DS_Store"), "");
    // Only folders are deletable and none is entered. "empty" holds nothing and goes; "store"
    // still holds its .DS_Store, so it stays, and the call answers false.
    EXPECT_FALSE(GFileSystem::DeleteFolderContents(ItemPath("tree"), Mask::kFolders, Mask::kNone));
    EXPECT_EQ(Names(Item("tree")), Sorted({"store"}));
}

TEST_F(MaskedDeleteTest, RecursiveDeleteOutcomes)
{
    MakeTree();
    WriteFile(Item("file"), "");
    // A path that names a file rather than a folder is answered false, and the file is left.
    EXPECT_FALSE(
        GFileSystem::DeleteFolderRecursive(ItemPath("file"), Mask::kAll, Mask::kFolders | Mask::kHidden));
    EXPECT_TRUE(Exists(Item("file")));
    // Naming the link itself removes the link but not the folder it leads to.
    EXPECT_TRUE(
        GFileSystem::DeleteFolderRecursive(ItemPath("tree/folder-alias"), Mask::kAll, Mask::kFolders));
    EXPECT_FALSE(Exists(Item("tree/folder-alias")));
    EXPECT_TRUE(Exists(Item("outside/keep.txt")));
    // kHidden is absent from the delete mask, so the hidden items stay, yet the call still answers
    // true.
    EXPECT_TRUE(
        GFileSystem::DeleteFolderRecursive(ItemPath("tree"), Mask::kFiles | Mask::kFolders, Mask::kFolders));
    EXPECT_TRUE(Exists(Item("tree/.hidden.txt")));  // kept items leave the folder in place
    // A second pass with kAll takes what was left, the folder included.
    EXPECT_TRUE(
        GFileSystem::DeleteFolderRecursive(ItemPath("tree"), Mask::kAll, Mask::kFolders | Mask::kHidden));
    EXPECT_FALSE(Exists(Item("tree")));
}

TEST_F(MaskedDeleteTest, AliasCycleInsideATreeEndsTheDelete)
{
    MakeFolder(Item("tree/a"));
    MakeLink(Item("tree"), Item("tree/a/up"));
    WriteFile(Item("tree/a/file"), "");
    // tree/a/up leads back to tree, so entering aliases would loop. The test expects the call to
    // answer false with the file beside the link gone and tree/a still present.
    EXPECT_FALSE(
        GFileSystem::DeleteFolderContents(ItemPath("tree"), Mask::kFiles, Mask::kFolders | Mask::kAliases));
    EXPECT_FALSE(Exists(Item("tree/a/file")));
    EXPECT_TRUE(Exists(Item("tree/a")));
}

struct AliasDelete {
    const char* name;
    const char* path;  // in the tree MakeTree makes
    bool recursive;    // DeleteFolderRecursive, else DeleteFolderContents
    // GFolderItemMask bits for the kinds of item that may be deleted.
    int32 deleteMask;
    // GFolderItemMask bits for the kinds of item that may be entered.
    int32 recurseMask;
    // The boolean the delete call is expected to answer.
    bool result;
};

void PrintTo(const AliasDelete& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class AliasNeverFollowedByDeletes : public MaskedDeleteTest,
                                    public ::testing::WithParamInterface<AliasDelete> {};

// Whatever the masks ask, a delete takes a folder alias itself and nothing of the folder it leads to.
TEST_P(AliasNeverFollowedByDeletes, TakesTheAliasAndLeavesItsFolder)
{
    const AliasDelete& c = GetParam();
    MakeTree();
    const bool result =
        c.recursive ? GFileSystem::DeleteFolderRecursive(ItemPath(c.path), c.deleteMask, c.recurseMask)
                    : GFileSystem::DeleteFolderContents(ItemPath(c.path), c.deleteMask, c.recurseMask);
    EXPECT_EQ(result, c.result);
    // IsLink and Exists both false mean the name is gone altogether, not turned into a real
    // folder.
    EXPECT_FALSE(IsLink(Item("tree/folder-alias")));
    EXPECT_FALSE(Exists(Item("tree/folder-alias")));
    // "outside" still lists only keep.txt, so nothing behind the link was deleted or added.
    EXPECT_EQ(Names(Item("outside")), Sorted({"keep.txt"}));
}

std::string AliasDeleteName(const ::testing::TestParamInfo<AliasDelete>& inInfo)
{
    return inInfo.param.name;
}

// All five cases expect true. They differ in whether the tree, its contents or the link itself is
// named, and in the mask of what is entered.
INSTANTIATE_TEST_SUITE_P(
    Masks, AliasNeverFollowedByDeletes,
    ::testing::Values(
        AliasDelete{"TreeWithAllMasks", "tree", true, Mask::kAll, Mask::kAll, true},
        AliasDelete{"ContentsWithAllMasks", "tree", false, Mask::kAll, Mask::kAll, true},
        AliasDelete{"AliasNamedWithAllMasks", "tree/folder-alias", true, Mask::kAll, Mask::kAll, true},
        AliasDelete{"AliasNamedEnteringFolders", "tree/folder-alias", true, Mask::kAll, Mask::kFolders, true},
        AliasDelete{"AliasNamedWithTheMovesMasks", "tree/folder-alias", true, Mask::kAll,
                    Mask::kFolders | Mask::kHidden, true}),
    AliasDeleteName);

TEST_F(MaskedDeleteTest, CopyFolderCopiesContentsAndRefusesExistingWithoutMerge)
{
    MakeTree();
    GPathName copy;
    // "copies" does not exist before this call; the expected path shows it is made, and the folder
    // keeps its own name inside it.
    GFileSystem::CopyFolder(ItemPath("tree"), ItemPath("copies"), copy, false);
    EXPECT_EQ(SystemText(copy), Item("copies/tree"));
    EXPECT_TRUE(Exists(Item("copies/tree/sub/deeper/leaf.txt")));
    EXPECT_TRUE(Exists(Item("copies/tree/.hidden.txt")));
    EXPECT_TRUE(Exists(Item("copies/tree/folder-alias/keep.txt")));  // the alias becomes a real folder
    EXPECT_FALSE(IsLink(Item("copies/tree/folder-alias")));
    // A second copy without merge meets copies/tree and throws kDestinationExists.
    EXPECT_EQ(ThrownID([&] { GFileSystem::CopyFolder(ItemPath("tree"), ItemPath("copies"), copy, false); }),
              GErrorID::kDestinationExists);
    WriteFile(Item("tree/visible.txt"), "new");
    WriteFile(Item("copies/tree/extra.txt"), "");
    // With merge, changed files are overwritten and extra files in the destination are kept.
    GFileSystem::CopyFolder(ItemPath("tree"), ItemPath("copies"), copy, true);
    EXPECT_EQ(ReadFile(Item("copies/tree/visible.txt")), "new");
    EXPECT_TRUE(Exists(Item("copies/tree/extra.txt")));
    // Copying a folder into its own subfolder is refused with kBadMove.
    EXPECT_EQ(ThrownID([&] { GFileSystem::CopyFolder(ItemPath("tree"), ItemPath("tree/sub"), copy, false); }),
              GErrorID::kBadMove);
}

TEST_F(MaskedDeleteTest, CopiesOfTreesWithLinkCyclesEnd)
{
    MakeFolder(Item("tree/a"));
    WriteFile(Item("tree/a/file"), "f");
    MakeLink(Item("tree"), Item("tree/a/up"));
    GPathName copy;
    // The link "up" leads back to "tree". It is expected to be copied as a link so the copy ends,
    // unlike folder-alias in the previous test, which became a real folder.
    GFileSystem::CopyFolder(ItemPath("tree"), ItemPath("copies"), copy, false);
    EXPECT_EQ(ReadFile(Item("copies/tree/a/file")), "f");
    EXPECT_TRUE(IsLink(Item("copies/tree/a/up")));
    MakeFolder(Item("flat"));
    // CopyFolderContents fills an existing folder without adding the source folder's name.
    GFileSystem::CopyFolderContents(ItemPath("tree"), ItemPath("flat"), false);
    EXPECT_EQ(ReadFile(Item("flat/a/file")), "f");
    // The dates and permissions calls are only required not to throw on the looping tree.
    GFileSystem::CopyFolderDates(ItemPath("tree"), ItemPath("flat"));
    GFileSystem::CopyFolderPermissions(ItemPath("tree"), ItemPath("flat"));
}

TEST_F(MaskedDeleteTest, CopyFolderContentsKeepsExistingFilesWithoutReplace)
{
    MakeFolder(Item("src/sub"));
    WriteFile(Item("src/a.txt"), "new a");
    WriteFile(Item("src/b.txt"), "new b");
    WriteFile(Item("src/sub/c.txt"), "c");
    MakeFolder(Item("dst"));
    WriteFile(Item("dst/a.txt"), "old a");
    // Without replace, a.txt keeps its old data, while b.txt and sub are copied in.
    GFileSystem::CopyFolderContents(ItemPath("src"), ItemPath("dst"), false);
    EXPECT_EQ(ReadFile(Item("dst/a.txt")), "old a");
    EXPECT_EQ(ReadFile(Item("dst/b.txt")), "new b");
    EXPECT_EQ(ReadFile(Item("dst/sub/c.txt")), "c");
}

}  // namespace

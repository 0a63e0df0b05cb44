/*
 * Tests GFileSystem moves, copies, renames and replacements: where items end up, which GErrorID is
 * thrown, and what stays unchanged when a call fails. Most tests work in the fixture's work
 * folder. Those that cross file systems use OtherDeviceFolder or a small mounted file system, and
 * skip when none is available. One parameterised suite builds links that lead to the file they
 * would be put over, and expects each such copy, move or replacement to be refused with kSameFile.
 * Failures are provoked with socket files, which exist but cannot be read, after which the tests
 * check that the destination keeps its data and no stray item is left.
 */
#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/GDateTime.h"
#include "foundation/core/GErrorIDs.h"
#include "testing/LinkedTree.h"
#include "testing/SmallFileSystem.h"

#include <filesystem>
#include <functional>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::IsLink;
using filesystemtest::MakeFolder;
using filesystemtest::MakeLink;
using filesystemtest::MakeSocketFile;
using filesystemtest::Names;
using filesystemtest::OtherDeviceFolder;
using filesystemtest::ReadFile;
using filesystemtest::Sorted;
using filesystemtest::SystemPath;
using filesystemtest::SystemText;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;

namespace {

class MoveCopyTest : public FileSystemTest {};

TEST_F(MoveCopyTest, MoveFileIntoMissingFolderAndOntoExistingNames)
{
    WriteFile(Item("a.txt"), "first");
    GPathName moved;
    // The destination folder new/place does not exist yet. The move creates it and returns the
    // file's new path in moved.
    GFileSystem::MoveFile(ItemPath("a.txt"), ItemPath("new/place"), moved, false);
    EXPECT_EQ(SystemText(moved), Item("new/place/a.txt"));
    EXPECT_EQ(ReadFile(Item("new/place/a.txt")), "first");
    EXPECT_FALSE(Exists(Item("a.txt")));

    WriteFile(Item("a.txt"), "second");
    // A second a.txt moved without replace throws kDuplicate and stays where it was.
    EXPECT_EQ(ThrownID([&] { GFileSystem::MoveFile(ItemPath("a.txt"), ItemPath("new/place"), false); }),
              GErrorID::kDuplicate);
    EXPECT_EQ(ReadFile(Item("a.txt")), "second");
    GFileSystem::MoveFile(ItemPath("a.txt"), ItemPath("new/place"), true);
    EXPECT_EQ(ReadFile(Item("new/place/a.txt")), "second");
    // "new" is now a folder, and MoveFile given its path throws kNotFound.
    EXPECT_EQ(ThrownID([&] { GFileSystem::MoveFile(ItemPath("new"), ItemPath("x"), true); }),
              GErrorID::kNotFound);
}

TEST_F(MoveCopyTest, MovingOrCopyingAnItemOntoItselfIsRefusedAndKeepsIt)
{
    WriteFile(Item("self.txt"), "mine");
    MakeFolder(Item("dir/sub"));
    GPathName scratch;
    // ItemPath("") names the work folder that already holds self.txt, so the move would put the
    // file over itself.
    EXPECT_EQ(ThrownID([&] { GFileSystem::MoveFile(ItemPath("self.txt"), ItemPath(""), scratch, true); }),
              GErrorID::kSameFile);
    EXPECT_EQ(ThrownID([&] { GFileSystem::CopyFile(ItemPath("self.txt"), ItemPath(""), scratch, true); }),
              GErrorID::kSameFile);
    EXPECT_EQ(ThrownID([&] {
                  GFileSystem::CopyFileToPath(ItemPath("self.txt"), ItemPath("self.txt"), true, true);
              }),
              GErrorID::kSameFile);
    EXPECT_EQ(ReadFile(Item("self.txt")), "mine");
    EXPECT_EQ(ThrownID([&] { GFileSystem::MoveFolder(ItemPath("dir"), ItemPath(""), scratch, true); }),
              GErrorID::kSameFile);
    // Moving dir into its own subfolder is kBadMove, not kSameFile, and the subfolder stays.
    EXPECT_EQ(ThrownID([&] { GFileSystem::MoveFolder(ItemPath("dir"), ItemPath("dir/sub"), scratch, true); }),
              GErrorID::kBadMove);
    EXPECT_TRUE(Exists(Item("dir/sub")));
}

// A link put over the item it leads to would leave a link to itself in that item's place: the copy or
// move is refused and the item keeps its data.
struct LinkOntoItsTarget {
    const char* name;
    const char* link;      // in the work folder, leading to "s/f"
    const char* linkText;  // empty: the target's absolute path
    // Runs the operation with the link's path and the path of s/f.
    std::function<void(const GPathName& inLink, const GPathName& inTarget)> run;
};

std::string LinkCaseName(const ::testing::TestParamInfo<LinkOntoItsTarget>& inInfo)
{
    return inInfo.param.name;
}

void PrintTo(const LinkOntoItsTarget& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class LinkOntoItsTargetTest : public FileSystemTest,
                              public ::testing::WithParamInterface<LinkOntoItsTarget> {};

TEST_P(LinkOntoItsTargetTest, IsRefusedAndTheTargetKeepsItsData)
{
    const LinkOntoItsTarget& c = GetParam();
    MakeFolder(Item("s/sub"));
    MakeFolder(Item("t"));
    WriteFile(Item("s/f"), "precious");
    // An empty linkText makes the link hold the absolute path of s/f. Otherwise the relative text
    // is used as given, e.g. "../f" from s/sub/f.
    MakeLink(*c.linkText ? std::string(c.linkText) : Item("s/f"), Item(c.link));
    // Listing s before the call lets the last check catch any item left aside in the target's
    // folder.
    const std::vector<std::string> before = Names(Item("s"));
    EXPECT_EQ(ThrownID([&] { c.run(ItemPath(c.link), ItemPath("s/f")); }), GErrorID::kSameFile);
    EXPECT_FALSE(IsLink(Item("s/f")));
    EXPECT_EQ(ReadFile(Item("s/f")), "precious");
    EXPECT_TRUE(IsLink(Item(c.link)));
    EXPECT_EQ(Names(Item("s")), before);  // nothing left aside
}

// Copies the link to the target's own path, with the fourth argument false so the link is not
// followed.
const auto kCopyLinkToPath = [](const GPathName& inLink, const GPathName& inTarget) {
    GFileSystem::CopyFileToPath(inLink, inTarget, true, false);
};

// Moves the link into the target's folder. The only case using this has a link named f, so the
// move would take the target's name.
const auto kMoveLinkIntoFolder = [](const GPathName& inLink, const GPathName& inTarget) {
    GFileSystem::MoveFile(inLink, inTarget.GetParent(), true);
};

// Puts the link over the target. ReplaceFile's first argument is the item being replaced.
const auto kReplaceTargetByLink = [](const GPathName& inLink, const GPathName& inTarget) {
    GFileSystem::ReplaceFile(inTarget, inLink);
};

// The link texts reach s/f from beside it, from s/sub, and from t, the last by relative text or by
// absolute path.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkOntoItsTargetTest,
    ::testing::Values(LinkOntoItsTarget{"CopiedBesideIt", "s/l", "f", kCopyLinkToPath},
                      LinkOntoItsTarget{"CopiedFromASubfolder", "s/sub/f", "../f", kCopyLinkToPath},
                      LinkOntoItsTarget{"CopiedThroughAnAbsoluteText", "t/f", "", kCopyLinkToPath},
                      LinkOntoItsTarget{"MovedFromAnotherFolder", "t/f", "../s/f", kMoveLinkIntoFolder},
                      LinkOntoItsTarget{"PutOverItBeside", "s/l", "f", kReplaceTargetByLink},
                      LinkOntoItsTarget{"PutOverItFromASubfolder", "s/sub/f", "../f", kReplaceTargetByLink},
                      LinkOntoItsTarget{"PutOverItThroughAnAbsoluteText", "t/f", "", kReplaceTargetByLink}),
    LinkCaseName);

TEST_F(MoveCopyTest, CopyFileKeepsDataAndDatesAndReplacesOnlyWhenAsked)
{
    WriteFile(Item("src.txt"), "payload");
    // The checks below read 4 back as the day, 3 as the month, 5 as the hour and 7 as the second.
    // The copy is expected to carry this date.
    GFileSystem::SetModificationDate(ItemPath("src.txt"), GDateTime(4, 3, 2021, 5, 6, 7, true));
    MakeFolder(Item("out"));
    WriteFile(Item("out/src.txt"), "old");
    GPathName copy;
    // Without replace, the existing out/src.txt keeps its data and kDuplicate is thrown.
    EXPECT_EQ(ThrownID([&] { GFileSystem::CopyFile(ItemPath("src.txt"), ItemPath("out"), copy, false); }),
              GErrorID::kDuplicate);
    EXPECT_EQ(ReadFile(Item("out/src.txt")), "old");
    GFileSystem::CopyFile(ItemPath("src.txt"), ItemPath("out"), copy, true);
    EXPECT_EQ(ReadFile(Item("out/src.txt")), "payload");
    GDateTime date;
    GFileSystem::GetModificationDate(copy, date);
    EXPECT_EQ(date.GetYear(), 2021);
    EXPECT_EQ(date.GetMonth(), 3);
    EXPECT_EQ(date.GetDay(), 4);
    EXPECT_EQ(date.GetHour(), 5);
    EXPECT_EQ(date.GetSecond(), 7);
    EXPECT_EQ(Names(Item("out")), Sorted({"src.txt"}));  // nothing left aside
}

TEST_F(MoveCopyTest, CopyFileToPathRecreatesLinksOrFollowsThem)
{
    WriteFile(Item("data.txt"), "linked data");
    // The link holds the relative text data.txt.
    MakeLink("data.txt", Item("link"));
    // With the fourth argument false the copy is itself a link. With true, in the next call, it is
    // a plain file holding the data.
    GFileSystem::CopyFileToPath(ItemPath("link"), ItemPath("copy-link"), false, false);
    EXPECT_TRUE(IsLink(Item("copy-link")));
    GFileSystem::CopyFileToPath(ItemPath("link"), ItemPath("copy-data"), false, true);
    EXPECT_FALSE(IsLink(Item("copy-data")));
    EXPECT_EQ(ReadFile(Item("copy-data")), "linked data");
}

TEST_F(MoveCopyTest, FailedCopiesAndMovesKeepTheDestination)
{
    MakeFolder(Item("out"));
    WriteFile(Item("out/victim"), "precious");
    MakeSocketFile(Item("victim"));  // exists, but cannot be read
    GPathName scratch;
    // Any non-zero error is enough; what matters is that out/victim keeps its data.
    EXPECT_NE(ThrownID([&] { GFileSystem::CopyFile(ItemPath("victim"), ItemPath("out"), scratch, true); }),
              0);
    EXPECT_EQ(ReadFile(Item("out/victim")), "precious");

    WriteFile(Item("target.txt"), "keep");
    // Copying a source that does not exist over target.txt fails and leaves target.txt as it was.
    EXPECT_NE(
        ThrownID([&] { GFileSystem::CopyFileToPath(ItemPath("gone"), ItemPath("target.txt"), true, false); }),
        0);
    EXPECT_EQ(ReadFile(Item("target.txt")), "keep");
    // The listings show that no hidden copy or set-aside item was left in either folder.
    EXPECT_EQ(Names(mFolder.Path()), Sorted({"out", "target.txt", "victim"}));
    EXPECT_EQ(Names(Item("out")), Sorted({"victim"}));
}

// Replacing copies of whole folders: an item that cannot be copied must not cost the
// destination the item of the same name.
TEST_F(MoveCopyTest, FailedReplacingFolderCopiesKeepTheDestination)
{
    struct Case {
        const char* name;
        std::function<void()> copy;
        const char* unreadable;  // in the source tree
        const char* victim;      // the destination item of the same name
    };
    GPathName scratch;
    // Contents copies and merging folder copies, each with the unreadable socket either at the top
    // of the tree or in sub.
    const Case cases[] = {
        {"contents", [&] { GFileSystem::CopyFolderContents(ItemPath("tree"), ItemPath("out"), true); },
         "victim", "out/victim"},
        {"contents of a subfolder",
         [&] { GFileSystem::CopyFolderContents(ItemPath("tree"), ItemPath("out"), true); }, "sub/victim",
         "out/sub/victim"},
        {"merged folder",
         [&] { GFileSystem::CopyFolder(ItemPath("tree"), ItemPath("parent"), scratch, true); }, "victim",
         "parent/tree/victim"},
        {"merged subfolder",
         [&] { GFileSystem::CopyFolder(ItemPath("tree"), ItemPath("parent"), scratch, true); }, "sub/victim",
         "parent/tree/sub/victim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string victim = c.victim;
        MakeFolder(Item("tree/sub"));
        // The socket in the source has the same name as the victim in the destination.
        MakeSocketFile(Item(std::string("tree/") + c.unreadable));
        // The victim's folder is made first; e.g. out/sub/victim needs out/sub.
        MakeFolder(Item(victim.substr(0, victim.rfind('/'))));
        WriteFile(Item(victim), "precious");
        EXPECT_NE(ThrownID(c.copy), 0);
        EXPECT_EQ(ReadFile(Item(victim)), "precious");
        // Removing all three top folders resets the work folder, since each case uses only two of
        // them.
        for (const char* top : {"tree", "out", "parent"})
            std::filesystem::remove_all(Item(top));
    }
}

TEST_F(MoveCopyTest, MovesAcrossFileSystemsCopyAndDelete)
{
    OtherDeviceFolder other(mFolder.Path());
    if (!other.IsAvailable())
        GTEST_SKIP() << "no second file system";
    WriteFile(Item("file.txt"), "travels");
    MakeFolder(Item("tree/sub"));
    WriteFile(Item("tree/sub/leaf.txt"), "leaf");
    WriteFile(Item("tree/.hidden"), "h");

    GPathName moved;
    // Across devices, the data must arrive at the far side and nothing may stay at the source.
    GFileSystem::MoveFile(ItemPath("file.txt"), SystemPath(other.Get()), moved, false);
    EXPECT_EQ(ReadFile(other.Get() + "/file.txt"), "travels");
    EXPECT_FALSE(Exists(Item("file.txt")));

    GFileSystem::MoveFolder(ItemPath("tree"), SystemPath(other.Get()), moved, false);
    EXPECT_EQ(SystemText(moved), other.Get() + "/tree");
    EXPECT_EQ(ReadFile(other.Get() + "/tree/sub/leaf.txt"), "leaf");
    // The dot-named file goes along too.
    EXPECT_EQ(ReadFile(other.Get() + "/tree/.hidden"), "h");
    EXPECT_FALSE(Exists(Item("tree")));

    // And back again, replacing what is there.
    WriteFile(Item("file.txt"), "stale");
    // Moving back with replace puts "travels" over the stale local file.
    GFileSystem::MoveFile(SystemPath(other.Get() + "/file.txt"), SystemPath(mFolder.Path()), moved, true);
    EXPECT_EQ(ReadFile(Item("file.txt")), "travels");
}

// A folder moved to another file system is what it was: its links stay links (never followed out of the
// tree), hard links stay one file, a subfolder keeps its user attributes, and a dangling link goes
// along like any other link.
TEST_F(MoveCopyTest, FolderMovesAcrossFileSystemsKeepLinksHardLinksAndAttributes)
{
    // The tree's links lead out into "outside", against which LinkedTreeDifferences later compares
    // the moved copy.
    travok::testing::MakeLinkedTree(Item("tree"), Item("outside"));
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inSmall) {
        GPathName moved;
        GFileSystem::MoveFolder(ItemPath("tree"), SystemPath(inSmall), moved, false);
        EXPECT_EQ(SystemText(moved), inSmall + "/tree");
        // An empty answer from LinkedTreeDifferences means the moved tree matched in every respect
        // it compares.
        EXPECT_EQ(travok::testing::LinkedTreeDifferences(inSmall + "/tree", Item("outside")), "");
        // The small file system holds only tree, so no hidden part of the move was left there.
        EXPECT_EQ(Names(inSmall), Sorted({"tree"}));
    });
    EXPECT_FALSE(Exists(Item("tree")));
}

TEST_F(MoveCopyTest, FailedMovesAcrossFileSystemsKeepSourceAndDestination)
{
    OtherDeviceFolder other(mFolder.Path());
    if (!other.IsAvailable())
        GTEST_SKIP() << "no second file system";
    MakeSocketFile(Item("socket"));
    WriteFile(other.Get() + "/socket", "precious");
    // The socket cannot be read, so the move fails. The far file of the same name keeps its data,
    // and the socket stays at the source.
    EXPECT_NE(ThrownID([&] { GFileSystem::MoveFile(ItemPath("socket"), SystemPath(other.Get()), true); }), 0);
    EXPECT_EQ(ReadFile(other.Get() + "/socket"), "precious");
    EXPECT_TRUE(Exists(Item("socket")));

    MakeFolder(Item("tree"));
    WriteFile(Item("tree/a.txt"), "a");
    MakeSocketFile(Item("tree/socket"));
    MakeFolder(other.Get() + "/tree");
    WriteFile(other.Get() + "/tree/old.txt", "old");
    GPathName moved;
    // The folder move fails on its socket. The old far tree keeps old.txt and gains no a.txt, and
    // the source keeps a.txt.
    EXPECT_NE(
        ThrownID([&] { GFileSystem::MoveFolder(ItemPath("tree"), SystemPath(other.Get()), moved, true); }),
        0);
    EXPECT_EQ(ReadFile(other.Get() + "/tree/old.txt"), "old");
    EXPECT_FALSE(Exists(other.Get() + "/tree/a.txt"));
    EXPECT_EQ(ReadFile(Item("tree/a.txt")), "a");
}

TEST_F(MoveCopyTest, PlatformMovesNeverReplaceAnExistingItem)
{
    WriteFile(Item("a.txt"), "a");
    WriteFile(Item("b.txt"), "b");
    MakeFolder(Item("d"));
    MakeFolder(Item("e"));
    // CocoaMoveFile answers an error code instead of throwing. Onto an existing b.txt it gives
    // kBadMoveErr, and both files keep their data.
    EXPECT_EQ(PMacFileSystemImp::CocoaMoveFile(ItemPath("a.txt"), ItemPath("b.txt")),
              PMacFileSystemImp::kBadMoveErr);
    EXPECT_EQ(ReadFile(Item("a.txt")), "a");
    EXPECT_EQ(ReadFile(Item("b.txt")), "b");
    // CocoaMoveFolder answers a bool, and it refuses to move onto the existing folder e.
    EXPECT_FALSE(PMacFileSystemImp::CocoaMoveFolder(ItemPath("d"), ItemPath("e")));
    EXPECT_TRUE(Exists(Item("d")));
    EXPECT_EQ(PMacFileSystemImp::CocoaMoveFile(ItemPath("a.txt"), ItemPath("c.txt")),
              PMacFileSystemImp::kNoErr);
    EXPECT_EQ(ReadFile(Item("c.txt")), "a");
    EXPECT_FALSE(Exists(Item("a.txt")));
}

TEST_F(MoveCopyTest, RenameFileWithKindExtension)
{
    WriteFile(Item("a.txt"), "");
    GPathName path = ItemPath("a.txt");
    // The kind found for 1 sets the extension, which the test expects to be pdf. path is updated
    // in place to the new name.
    GFileSystem::RenameFile(path, GString("b"), GFileKind::FindByKind(1), true);
    EXPECT_EQ(SystemText(path), Item("b.pdf"));
    EXPECT_TRUE(Exists(Item("b.pdf")));
    MakeFolder(Item("f"));
    GPathName folder = ItemPath("f");
    GFileSystem::RenameFolder(folder, GString("g"));
    EXPECT_EQ(SystemText(folder), Item("g"));
    // path now names a file, so RenameFolder throws kNotFound.
    EXPECT_EQ(ThrownID([&] { GFileSystem::RenameFolder(path, GString("h")); }), GErrorID::kNotFound);
}

}  // namespace

namespace {

class ReplaceFileTest : public FileSystemTest {};

TEST_F(ReplaceFileTest, ReplacementTakesTheTargetsPlaceOnThisAndAnotherFileSystem)
{
    WriteFile(Item("target"), "old");
    WriteFile(Item("new"), "new");
    // On one file system ReplaceFile answers true, the replacement takes the target's name, and
    // its own name is gone.
    EXPECT_TRUE(GFileSystem::ReplaceFile(ItemPath("target"), ItemPath("new")));
    EXPECT_EQ(ReadFile(Item("target")), "new");
    EXPECT_FALSE(Exists(Item("new")));

    OtherDeviceFolder other(mFolder.Path());
    // The skip comes after the first half, so that half has already run and been checked.
    if (!other.IsAvailable())
        GTEST_SKIP() << "no second file system";
    WriteFile(other.Get() + "/far", "far");
    EXPECT_TRUE(GFileSystem::ReplaceFile(ItemPath("target"), SystemPath(other.Get() + "/far")));
    EXPECT_EQ(ReadFile(Item("target")), "far");
    EXPECT_FALSE(Exists(other.Get() + "/far"));
    // Only "target" remains in the work folder, so nothing set aside was left behind.
    EXPECT_EQ(Names(mFolder.Path()), Sorted({"target"}));
}

}  // namespace

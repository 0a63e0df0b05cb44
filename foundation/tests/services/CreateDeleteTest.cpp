/*
 * Checks GFileSystem's create, delete, lock and trash calls in a fresh work folder supplied by
 * FileSystemTest. Each test builds items with MakeFolder, WriteFile or MakeLink and calls the
 * library through ItemPath. It then inspects the results with plain stat and lstat through Item
 * paths, so the checks do not depend on the library under test. A true or false result separates
 * "did something" from "nothing to do", while a kind mismatch is checked as a thrown error ID
 * through ThrownID.
 */
#include "foundation/core/GErrorIDs.h"

#include "foundation/tests/services/FileSystemTestSupport.h"

#include <sys/stat.h>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::MakeLink;
using filesystemtest::ModeOf;
using filesystemtest::ReadFile;
using filesystemtest::SystemText;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;

namespace {

class CreateDeleteTest : public FileSystemTest {};

// Restores the process umask at the end of a test.
class UmaskGuard {
public:
    // umask returns the previous mask, so the old value is captured in the same call that installs
    // the new one; the destructor puts it back so later tests do not run under 022.
    explicit UmaskGuard(mode_t inMask) : mOld(::umask(inMask)) {}
    ~UmaskGuard() { ::umask(mOld); }

private:
    mode_t mOld;
};

TEST_F(CreateDeleteTest, CreateFileMakesMissingParentsUnderTheUmaskAndReportsExistingFiles)
{
    // The expected 0755 and 0644 below are 0777 and 0666 with the 022 bits cleared.
    UmaskGuard mask(022);
    GPathName file = ItemPath("x/y/z.txt");
    EXPECT_TRUE(GFileSystem::CreateFile(file));
    EXPECT_TRUE(Exists(Item("x/y/z.txt")));
    EXPECT_EQ(ModeOf(Item("x")), mode_t(0755));
    EXPECT_EQ(ModeOf(Item("x/y/z.txt")), mode_t(0644));
    // A second create on an existing file returns false, and the mode check after it shows the
    // existing file's bits were left as they were.
    EXPECT_FALSE(GFileSystem::CreateFile(file));
    EXPECT_EQ(ModeOf(Item("x/y/z.txt")), mode_t(0644));  // never opened to everyone
    // An existing folder in a file's place is not "already there": it throws kDuplicate instead of
    // returning false.
    EXPECT_EQ(ThrownID([&] { GFileSystem::CreateFile(ItemPath("x/y")); }), GErrorID::kDuplicate);
}

TEST_F(CreateDeleteTest, CreateFolderOutcomes)
{
    EXPECT_TRUE(GFileSystem::CreateFolder(ItemPath("a/b")));
    EXPECT_FALSE(GFileSystem::CreateFolder(ItemPath("a/b")));
    // The root already exists, so creating it reports false rather than an error.
    EXPECT_FALSE(GFileSystem::CreateFolder(GPathName("/")));
    WriteFile(Item("file"), "");
    // A file standing where a folder is asked for throws kDuplicate, unlike an existing folder,
    // which gives false.
    EXPECT_EQ(ThrownID([&] { GFileSystem::CreateFolder(ItemPath("file")); }), GErrorID::kDuplicate);
}

TEST_F(CreateDeleteTest, DeleteFileAndFolderOutcomes)
{
    MakeFolder(Item("folder"));
    MakeFolder(Item("full/inner"));
    WriteFile(Item("file"), "");
    MakeLink(Item("folder"), Item("folder-alias"));
    MakeLink(Item("missing"), Item("broken"));

    // Each delete checks the item's kind. A folder given to DeleteFile and a file given to
    // DeleteFolder both throw, while a missing item just returns false.
    EXPECT_EQ(ThrownID([&] { GFileSystem::DeleteFile(ItemPath("folder")); }), GErrorID::kIsAFolder);
    EXPECT_EQ(ThrownID([&] { GFileSystem::DeleteFolder(ItemPath("file")); }), GErrorID::kNotAFolder);
    EXPECT_FALSE(GFileSystem::DeleteFile(ItemPath("none")));
    EXPECT_FALSE(GFileSystem::DeleteFolder(ItemPath("none")));
    // Exists uses lstat, so it sees the dangling link itself; its absence afterwards shows the
    // link was removed even though its target never existed.
    EXPECT_TRUE(GFileSystem::DeleteFile(ItemPath("broken")));
    EXPECT_FALSE(Exists(Item("broken")));

    // An alias to a folder: the alias goes, the folder stays.
    EXPECT_TRUE(GFileSystem::DeleteFolder(ItemPath("folder-alias")));
    EXPECT_FALSE(Exists(Item("folder-alias")));
    EXPECT_TRUE(Exists(Item("folder")));

    // A folder with contents is never removed by a plain folder delete.
    EXPECT_FALSE(GFileSystem::DeleteFolder(ItemPath("full")));
    EXPECT_TRUE(Exists(Item("full/inner")));
    // With the alias gone, the real empty folder still deletes normally.
    EXPECT_TRUE(GFileSystem::DeleteFolder(ItemPath("folder")));
    EXPECT_TRUE(GFileSystem::DeleteFile(ItemPath("file")));
    EXPECT_FALSE(Exists(Item("file")));
}

TEST_F(CreateDeleteTest, LockedFileIsDeletedAndKeepsItsLockWhileItStays)
{
    // Locking is kept in user extended attributes, so the test skips where the work folder's file
    // system has none.
    if (!HasUserAttributes())
        GTEST_SKIP() << "no user extended attributes here";
    WriteFile(Item("locked"), "");
    GFileSystem::SetLocked(ItemPath("locked"), true);
    EXPECT_EQ(GFileSystem::GetLockStatus(ItemPath("locked")), 2);
    EXPECT_TRUE(GFileSystem::IsLocked(ItemPath("locked")));
    EXPECT_FALSE(GFileSystem::IsWritable(ItemPath("locked")));
    // The lock does not stop DeleteFile: the locked item is removed.
    EXPECT_TRUE(GFileSystem::DeleteFile(ItemPath("locked")));
    EXPECT_FALSE(Exists(Item("locked")));
}

TEST_F(CreateDeleteTest, TrashMovesItemsToTheFreedesktopTrashOfTheTestHome)
{
    WriteFile(Item("old.txt"), "keep me");
    MakeFolder(Item("old-folder/inner"));
    GFileSystem::MoveFileToTrash(ItemPath("old.txt"));
    GFileSystem::MoveFolderToTrash(ItemPath("old-folder"));
    EXPECT_FALSE(Exists(Item("old.txt")));
    EXPECT_FALSE(Exists(Item("old-folder")));

    GPathName trash;
    // The trash path is derived from the test home in the freedesktop layout: files/ holds the
    // moved item and info/ holds its .trashinfo record.
    GFileSystem::GetUserTrashFolder(trash);
    std::string home = travok::testing::TestHome();
    EXPECT_EQ(SystemText(trash), home + "/.local/share/Trash");
    EXPECT_EQ(ReadFile(SystemText(trash) + "/files/old.txt"), "keep me");
    EXPECT_TRUE(Exists(SystemText(trash) + "/info/old.txt.trashinfo"));
    EXPECT_TRUE(Exists(SystemText(trash) + "/files/old-folder/inner"));
    // The file has already been moved, so a second try reports false.
    EXPECT_FALSE(GFileSystem::TryMoveFileToTrash(ItemPath("old.txt")));
}

}  // namespace

/*
 * Checks that GFileSystem operations refuse a path that is not absolute. SetUp places a file, a
 * folder and an empty target folder in the work folder. The first test sends each two-path
 * operation a relative path on either side, and an empty path as the second, and expects
 * kInvalidPath every time. It then checks that the work folder's listing did not change. The
 * second test shows that the quiet forms return false for such paths instead of throwing, and true
 * for any absolute path, whatever is there.
 */
#include "foundation/core/GErrorIDs.h"

#include "foundation/tests/services/FileSystemTestSupport.h"

#include <functional>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;

namespace {

// The first test's final check expects the listing to be exactly these three items, so adding an
// item here means changing that check.
class PathCheckTest : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        WriteFile(Item("file.txt"), "data");
        MakeFolder(Item("folder"));
        MakeFolder(Item("target"));
    }
};

using TwoPaths = std::function<void(const GPathName&, const GPathName&)>;

// Every operation that takes two paths refuses a relative one in either place before it does anything.
TEST_F(PathCheckTest, EitherPathOfATwoPathOperationIsChecked)
{
    // Each entry pairs a name, printed when an expectation fails, with a lambda that fits the
    // operation to two paths. Operations that need an output path get a local one, and any flags
    // are fixed to true.
    const struct {
        const char* name;
        TwoPaths call;
    } cases[] = {
        {"MoveFile", [](const GPathName& a, const GPathName& b) { GFileSystem::MoveFile(a, b, true); }},
        {"MoveFolder",
         [](const GPathName& a, const GPathName& b) {
             GPathName moved;
             GFileSystem::MoveFolder(a, b, moved, true);
         }},
        {"CopyFile",
         [](const GPathName& a, const GPathName& b) {
             GPathName copied;
             GFileSystem::CopyFile(a, b, copied, true);
         }},
        {"CopyFileToPath",
         [](const GPathName& a, const GPathName& b) { GFileSystem::CopyFileToPath(a, b, true, true); }},
        {"CopyFolder",
         [](const GPathName& a, const GPathName& b) {
             GPathName copied;
             GFileSystem::CopyFolder(a, b, copied, true);
         }},
        {"CopyFolderContents",
         [](const GPathName& a, const GPathName& b) { GFileSystem::CopyFolderContents(a, b, true); }},
        {"CopyDates", [](const GPathName& a, const GPathName& b) { GFileSystem::CopyDates(a, b); }},
        {"CopyFolderDates",
         [](const GPathName& a, const GPathName& b) { GFileSystem::CopyFolderDates(a, b); }},
        {"CopyPermissions",
         [](const GPathName& a, const GPathName& b) { GFileSystem::CopyPermissions(a, b); }},
        {"CopyFolderPermissions",
         [](const GPathName& a, const GPathName& b) { GFileSystem::CopyFolderPermissions(a, b); }},
        {"ReplaceFile", [](const GPathName& a, const GPathName& b) { GFileSystem::ReplaceFile(a, b); }},
        {"CreateAlias", [](const GPathName& a, const GPathName& b) { GFileSystem::CreateAlias(a, b); }},
        {"IsOnSameVolume", [](const GPathName& a, const GPathName& b) { GFileSystem::IsOnSameVolume(a, b); }},
    };
    // "folder" exists in the work folder, but as a bare name it is relative, so a refusal has to
    // come from the form of the path, not from a missing item.
    const GPathName relative("folder");
    for (const auto& c : cases) {
        // Three probes for each of the 13 operations: a relative source, a relative destination,
        // and an empty destination. Each must throw kInvalidPath, not some other error ID.
        EXPECT_EQ(ThrownID([&] { c.call(relative, ItemPath("target")); }), GErrorID::kInvalidPath) << c.name;
        EXPECT_EQ(ThrownID([&] { c.call(ItemPath("file.txt"), relative); }), GErrorID::kInvalidPath)
            << c.name;
        EXPECT_EQ(ThrownID([&] { c.call(ItemPath("folder"), GPathName()); }), GErrorID::kInvalidPath)
            << c.name;
    }
    // After all 39 refused calls nothing was created, moved or copied, so each check ran before
    // any work.
    EXPECT_EQ(Names(mFolder.Path()), (std::vector<std::string>{"file.txt", "folder", "target"}));
    EXPECT_TRUE(Names(Item("target")).empty());
}

// The quiet forms answer false for a path that is not absolute, and true once the
// deletion ran, whatever it found.
TEST_F(PathCheckTest, QuietFormsSayFalseOnlyForInvalidPaths)
{
    // Both the empty text and a bare name are not absolute; every quiet form answers false for
    // them rather than throwing.
    for (const char* text : {"", "folder"}) {
        const GPathName path(text);
        EXPECT_FALSE(GFileSystem::FolderExists(path)) << text;
        EXPECT_FALSE(GFileSystem::FileExists(path)) << text;
        EXPECT_FALSE(GFileSystem::TryDeleteFile(path)) << text;
        EXPECT_FALSE(GFileSystem::TryMoveFileToTrash(path)) << text;
        EXPECT_FALSE(GFileSystem::TryDeleteFolderRecursive(path, -1, 10)) << text;
        EXPECT_FALSE(GFileSystem::TryDeleteFolderContents(path, -1, 10)) << text;
    }
    // The file is missing and the answer is still true: true means the deletion ran, not that
    // something was removed.
    EXPECT_TRUE(GFileSystem::TryDeleteFile(ItemPath("missing.txt")));
    // file.txt is a file, not a folder; the call still answers true, and the next line shows the
    // file survives.
    EXPECT_TRUE(GFileSystem::TryDeleteFolderRecursive(ItemPath("file.txt"), -1, 10));
    EXPECT_TRUE(Exists(Item("file.txt")));
    // Clearing an empty folder answers true and keeps the folder itself.
    EXPECT_TRUE(GFileSystem::TryDeleteFolderContents(ItemPath("folder"), -1, 10));
    EXPECT_TRUE(GFileSystem::FolderExists(ItemPath("folder")));
    // FolderExists and FileExists tell the two kinds apart: file.txt counts only as a file.
    EXPECT_FALSE(GFileSystem::FolderExists(ItemPath("file.txt")));
    EXPECT_TRUE(GFileSystem::FileExists(ItemPath("file.txt")));
}

}  // namespace

#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/PMacFileLeftBehind.h"
#include "testing/AccessLists.h"
#include "testing/FuseFileSystems.h"
#include "testing/SmallFileSystem.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::ModeOf;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;
using travok::testing::AccessListAt;
using travok::testing::AccessListOf;
using travok::testing::kAccessList;
using travok::testing::kDefaultList;

namespace {

const std::string kGroupDenied = AccessListOf({{0x01, 6}, {0x02, 6, 4711}, {0x04, 0}, {0x10, 6}, {0x20, 0}});
// New items in the folder: the owner and user 4711 may do everything, nobody else anything.
const std::string kFolderDefault =
    AccessListOf({{0x01, 7}, {0x02, 7, 4711}, {0x04, 0}, {0x10, 7}, {0x20, 0}});

// Sets the list; false where the file system keeps none.
bool SetList(const std::string& inPath, const char* inName, const std::string& inList)
{
    if (::setxattr(inPath.c_str(), inName, inList.data(), inList.size(), 0) == 0)
        return true;
    EXPECT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << inPath << ": " << std::strerror(errno);
    return false;
}

class AccessListsTest : public FileSystemTest {
protected:
    // "secret" (0660, its group denied by its list) in "shared", whose default list gives new items to
    // user 4711; false where the work folder's file system keeps no lists.
    bool MakeSharedFolder()
    {
        MakeFolder(Item("shared"));
        WriteFile(Item("shared/secret"), "data");
        ::chmod(Item("shared/secret").c_str(), 0660);
        return SetList(Item("shared/secret"), kAccessList, kGroupDenied)
               && SetList(Item("shared"), kDefaultList, kFolderDefault);
    }
};

// Moved between file systems, a file keeps its list, and its group stays denied.
TEST_F(AccessListsTest, AFileMovedToAnotherFileSystemKeepsItsList)
{
    if (!MakeSharedFolder())
        GTEST_SKIP() << "the work folder's file system keeps no access lists";
    travok::testing::RunOnSmallFileSystem(1 << 20, [&](const std::string& inOther) {
        if (!SetList(inOther, kDefaultList, ""))
            GTEST_SKIP() << "the tmpfs keeps no access lists";
        GFileSystem::MoveFile(ItemPath("shared/secret"), SystemPath(inOther), false);
        EXPECT_EQ(ReadFile(inOther + "/secret"), "data");
        EXPECT_EQ(AccessListAt(inOther + "/secret", kAccessList), kGroupDenied);
        EXPECT_EQ(ModeOf(inOther + "/secret") & 0777, 0660u);
    });
}

// A folder moved between file systems keeps its default list and the lists of its items.
TEST_F(AccessListsTest, AFolderMovedToAnotherFileSystemKeepsItsLists)
{
    if (!MakeSharedFolder())
        GTEST_SKIP() << "the work folder's file system keeps no access lists";
    travok::testing::RunOnSmallFileSystem(1 << 20, [&](const std::string& inOther) {
        GPathName moved;
        GFileSystem::MoveFolder(ItemPath("shared"), SystemPath(inOther), moved, false);
        EXPECT_EQ(AccessListAt(inOther + "/shared", kDefaultList), kFolderDefault);
        EXPECT_EQ(AccessListAt(inOther + "/shared/secret", kAccessList), kGroupDenied);
    });
}

// Where the file system takes no lists, the move stands and tells what it did not keep; the group, which
// the list denied, gets nothing from the mask that the group bits showed.
TEST_F(AccessListsTest, AFileSystemWithoutListsGetsTheFileWithItsGroupDenied)
{
    if (!MakeSharedFolder())
        GTEST_SKIP() << "the work folder's file system keeps no access lists";
    travok::testing::RunOnFileSystemWithoutAccessLists([&](const std::string& inOther) {
        PMacFileLeftBehind listener;
        GFileSystem::MoveFile(ItemPath("shared/secret"), SystemPath(inOther), false);
        EXPECT_EQ(ReadFile(inOther + "/secret"), "data");
        EXPECT_EQ(ModeOf(inOther + "/secret") & 0777, 0600u);
        ASSERT_EQ(listener.GetLines().size(), 1u);
        EXPECT_NE(listener.GetLines()[0].find("did not keep its access control lists"), std::string::npos)
            << listener.GetLines()[0];
    });
}

// Where the file system refuses both the list and any change of mode, the copy is made with no more than
// the source grants from the start: its group, which the list denied, gets nothing from the mask that
// the group bits showed.
TEST_F(AccessListsTest, AFileSystemRefusingListsAndModesGetsTheFileWithItsGroupDenied)
{
    if (!MakeSharedFolder())
        GTEST_SKIP() << "the work folder's file system keeps no access lists";
    travok::testing::RunOnChmodRefusingFileSystemWithoutAccessLists([&](const std::string& inOther) {
        PMacFileLeftBehind listener;
        GFileSystem::CopyFileToPath(ItemPath("shared/secret"), SystemPath(inOther + "/copied"), false, false);
        GFileSystem::MoveFile(ItemPath("shared/secret"), SystemPath(inOther), false);
        for (const char* name : {"copied", "secret"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ReadFile(inOther + "/" + name), "data");
            EXPECT_EQ(ModeOf(inOther + "/" + name) & 0777, 0600u);
        }
    });
}

}  // namespace

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GTextUnits.h"

#include "foundation/tests/services/FileSystemTestSupport.h"

using filesystemtest::FileSystemTest;
using filesystemtest::IsLink;
using filesystemtest::MakeFolder;
using filesystemtest::MakeLink;
using filesystemtest::SystemText;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;

namespace {

class AliasResolutionTest : public FileSystemTest {};

TEST_F(AliasResolutionTest, ChainOfLinksInsideAPathResolvesToTheRealItem)
{
    MakeFolder(Item("real/inner"));
    WriteFile(Item("real/inner/file.txt"), "data");
    MakeLink(Item("real"), Item("first"));
    MakeLink("first", Item("second"));  // relative link to a link
    MakeLink(Item("second/inner"), Item("third"));

    GPathName resolved;
    EXPECT_TRUE(GFileSystem::ResolveAliases(ItemPath("third/file.txt"), resolved));
    EXPECT_EQ(SystemText(resolved), Item("real/inner/file.txt"));
    EXPECT_TRUE(GFileSystem::IsFile(ItemPath("third/file.txt")));
    EXPECT_TRUE(GFileSystem::IsFolder(ItemPath("second")));
    EXPECT_TRUE(GFileSystem::IsAlias(ItemPath("second")));
    EXPECT_FALSE(GFileSystem::IsAlias(ItemPath("real")));

    EXPECT_FALSE(GFileSystem::ResolveAliases(ItemPath("real/inner"), resolved));
    EXPECT_EQ(SystemText(resolved), Item("real/inner"));
}

TEST_F(AliasResolutionTest, LinkLoopsAndBrokenLinksFailWithoutHanging)
{
    MakeLink(Item("loop-b"), Item("loop-a"));
    MakeLink(Item("loop-a"), Item("loop-b"));
    MakeLink(Item("missing"), Item("broken"));

    for (const char* name : {"loop-a", "broken"}) {
        SCOPED_TRACE(name);
        GPathName resolved;
        EXPECT_EQ(ThrownID([&] { GFileSystem::ResolveAliases(ItemPath(name), resolved); }),
                  GErrorID::kNotFound);
        EXPECT_FALSE(GFileSystem::TryResolveAliases(ItemPath(name), resolved));
        EXPECT_TRUE(GFileSystem::IsFile(ItemPath(name)));  // a broken alias counts as a file
        EXPECT_FALSE(GFileSystem::IsFolder(ItemPath(name)));
    }
}

TEST_F(AliasResolutionTest, MissingPathIsNeitherFileNorFolderAndResolvingItIsAnAccessError)
{
    GPathName resolved;
    EXPECT_FALSE(GFileSystem::IsFile(ItemPath("nothing")));
    EXPECT_FALSE(GFileSystem::IsFolder(ItemPath("nothing")));
    EXPECT_FALSE(GFileSystem::IsAlias(ItemPath("nothing")));
    EXPECT_EQ(ThrownID([&] { GFileSystem::ResolveAliases(ItemPath("nothing"), resolved); }),
              GErrorID::kAccessDenied);
}

TEST_F(AliasResolutionTest, PathsThePlatformCannotTakeAreBadNames)
{
    // A NUL unit cannot reach the system inside a path.
    std::u16string units = GTextUnits::Of(GString(Item("a").c_str()));
    units += u'\0';
    units += u'b';
    GPathName unusable(GTextUnits::ToString(units));
    GPathName resolved;
    EXPECT_FALSE(GFileSystem::IsFile(unusable));
    EXPECT_EQ(ThrownID([&] { GFileSystem::IsFolder(unusable); }), GErrorID::kBadName);
    EXPECT_EQ(ThrownID([&] { GFileSystem::ResolveAliases(unusable, resolved); }), GErrorID::kBadName);
    EXPECT_EQ(ThrownID([&] { PMacFileSystemImp::CocoaIsFolder(unusable); }), GErrorID::kBadName);
    EXPECT_EQ(PMacFileSystemImp::CocoaIsDirectory(unusable, nullptr), -37);
}

TEST_F(AliasResolutionTest, LinkTargetsAndAliasCreation)
{
    WriteFile(Item("target.txt"), "t");
    GFileSystem::CreateAlias(ItemPath("alias"), ItemPath("target.txt"));
    EXPECT_TRUE(IsLink(Item("alias")));
    EXPECT_EQ(SystemText(PMacFileSystemImp::GetLinkTarget(ItemPath("alias"))), Item("target.txt"));
    EXPECT_EQ(ThrownID([&] { GFileSystem::CreateAlias(ItemPath("alias"), ItemPath("target.txt")); }),
              GErrorID::kDuplicate);

    // An alias to a missing item is still made, and its target is the recorded text.
    GFileSystem::CreateAlias(ItemPath("dangling"), ItemPath("gone.txt"));
    EXPECT_EQ(SystemText(PMacFileSystemImp::GetLinkTarget(ItemPath("dangling"))), Item("gone.txt"));
    MakeLink("gone-relative.txt", Item("relative"));
    EXPECT_EQ(SystemText(PMacFileSystemImp::GetLinkTarget(ItemPath("relative"))), Item("gone-relative.txt"));

    EXPECT_TRUE(GFileSystem::IsSameFile(ItemPath("alias"), ItemPath("target.txt"), false));
    EXPECT_FALSE(GFileSystem::IsSameFile(ItemPath("alias"), ItemPath("target.txt"), true));
    EXPECT_TRUE(GFileSystem::IsSameFile(ItemPath("target.txt"), ItemPath("target.txt"), true));
}

}  // namespace

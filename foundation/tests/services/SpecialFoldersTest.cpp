#include "foundation/core/GErrorIDs.h"

#include "foundation/tests/services/FileSystemTestSupport.h"

#include <cstdlib>

using namespace filesystemtest;

namespace {

class SpecialFoldersTest : public FileSystemTest {
protected:
    std::string mHome = travok::testing::TestHome();
};

TEST_F(SpecialFoldersTest, UserFoldersLieInTheTestHome)
{
    GPathName path;
    GFileSystem::GetUserHomeFolder(path);
    EXPECT_EQ(Text(path), mHome);
    GFileSystem::GetUserDocumentsFolder(path);
    EXPECT_EQ(Text(path), mHome + "/Documents");
    GFileSystem::GetUserPreferencesFolder(path);
    EXPECT_EQ(Text(path), mHome + "/.config");
    GFileSystem::GetUserDesktopFolder(path);
    EXPECT_EQ(Text(path), mHome + "/Desktop");
    EXPECT_TRUE(Exists(mHome + "/Desktop"));
    GFileSystem::GetLocalPreferencesFolder(path);
    EXPECT_EQ(Text(path), "/etc/xdg");
    GFileSystem::GetDebugFolder(path);
    EXPECT_EQ(path.GetName(), GString("VelmoraDebug"));
}

TEST_F(SpecialFoldersTest, KindsAreBuiltOnceAndCached)
{
    EXPECT_EQ(Text(GFileSystem::GetSpecialFolder(53)), mHome + "/.local/share/Velmora");
    EXPECT_EQ(Text(GFileSystem::GetSpecialFolder(35)), mHome + "/.config/Velmora Prefs Folder");
    EXPECT_EQ(Text(GFileSystem::GetSpecialFolder(33)), "/etc/xdg/Velmora Prefs Folder");
    EXPECT_FALSE(Exists(mHome + "/.local/share/Velmora"));  // appended folders are not created

    GFileSystem::SetSpecialFolder(-8, GPathName("/elsewhere"));
    EXPECT_EQ(Text(GFileSystem::GetSpecialFolder(53)), mHome + "/.local/share/Velmora");  // already cached
    GFileSystem::ForgetSpecialFolder(53);
    EXPECT_EQ(Text(GFileSystem::GetSpecialFolder(53)), "/elsewhere/Velmora");
    GFileSystem::ReleaseSpecialFolders();
    EXPECT_EQ(Text(GFileSystem::GetSpecialFolder(53)), mHome + "/.local/share/Velmora");

    for (int32 kind : {0, 1, 100, -9})
        EXPECT_TRUE(GFileSystem::GetSpecialFolder(kind).IsEmpty()) << kind;
    EXPECT_EQ(GFileSystem::GetSpecialFolder(22).GetName(), GString("Lng"));
    EXPECT_FALSE(GFileSystem::GetSpecialFolder(-5).IsEmpty());
    EXPECT_FALSE(GFileSystem::GetSpecialFolder(-6).IsEmpty());
}

TEST_F(SpecialFoldersTest, InvalidDomainsAndKindsThrow)
{
    GPathName path;
    EXPECT_EQ(ThrownID([&] { PMacFileSystemImp::CocoaGetSpecialFolder(3, 1, path, false); }),
              GErrorID::kInvalidSearchDomain);
    EXPECT_EQ(ThrownID([&] { PMacFileSystemImp::CocoaGetSpecialFolder(1, 10, path, false); }),
              GErrorID::kInvalidFolderKind);
}

TEST_F(SpecialFoldersTest, TemporaryFolderFollowsTMPDIR)
{
    const char* old = std::getenv("TMPDIR");
    std::string saved = old != nullptr ? old : "";
    setenv("TMPDIR", mFolder.Path().c_str(), 1);
    GPathName path;
    GFileSystem::GetTempFolder(path);
    EXPECT_EQ(Text(path), mFolder.Path());
    GFileSystem::GetDebugFolder(path);
    EXPECT_EQ(Text(path), mFolder.Path() + "/VelmoraDebug");
    if (old != nullptr)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace

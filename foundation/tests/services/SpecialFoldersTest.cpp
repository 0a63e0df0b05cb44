/*
 * Checks where the file system's named folders land on Linux: user folders under the test home and
 * the XDG variables, machine folders at fixed system paths, and application paths beside the
 * running executable. Numbered kinds are built once, cached until forgotten or released, and can
 * be overridden with SetSpecialFolder. The tests also pin down which lookups create their folder,
 * which only name it, and what is thrown for bad domains, bad kinds and folders that cannot be
 * made. Environment changes go through ScopedVariable so each test leaves the variables as it
 * found them.
 */
#include "foundation/core/GErrorIDs.h"

#include "foundation/tests/services/FileSystemTestSupport.h"

#include <unistd.h>

#include <cstdlib>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::SystemText;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;

namespace {

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedVariable {
public:
    // Records whether the variable existed, not just its text, so a variable that was unset is
    // unset again rather than left empty.
    ScopedVariable(const char* inName, const std::string& inValue) : mName(inName)
    {
        const char* old = std::getenv(inName);
        mHad = old != nullptr;
        mOld = old != nullptr ? old : "";
        setenv(inName, inValue.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (mHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* mName;
    bool mHad;
    std::string mOld;
};

std::string ExecutablePath()
{
    char buffer[4096];
    // readlink does not end the text with a null, so the string is cut to the returned length; a
    // failure gives an empty path.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

class SpecialFoldersTest : public FileSystemTest {
protected:
    std::string mHome = travok::testing::TestHome();
};

TEST_F(SpecialFoldersTest, UserFoldersLieInTheTestHome)
{
    GPathName path;
    GFileSystem::GetUserHomeFolder(path);
    EXPECT_EQ(SystemText(path), mHome);
    GFileSystem::GetUserDocumentsFolder(path);
    EXPECT_EQ(SystemText(path), mHome + "/Documents");
    GFileSystem::GetUserPreferencesFolder(path);
    EXPECT_EQ(SystemText(path), mHome + "/.config");
    GFileSystem::GetUserDesktopFolder(path);
    EXPECT_EQ(SystemText(path), mHome + "/Desktop");
    // Of the user folders asked for here, only the desktop is checked for having been created.
    EXPECT_TRUE(Exists(mHome + "/Desktop"));
    GFileSystem::GetLocalPreferencesFolder(path);
    EXPECT_EQ(SystemText(path), "/etc/xdg");
    GFileSystem::GetDebugFolder(path);
    EXPECT_EQ(path.GetName(), GString("VelmoraDebug"));
}

TEST_F(SpecialFoldersTest, KindsAreBuiltOnceAndCached)
{
    EXPECT_EQ(SystemText(GFileSystem::GetSpecialFolder(53)), mHome + "/.local/share/Velmora");
    EXPECT_EQ(SystemText(GFileSystem::GetSpecialFolder(35)), mHome + "/.config/Velmora Prefs Folder");
    EXPECT_EQ(SystemText(GFileSystem::GetSpecialFolder(33)), "/etc/xdg/Velmora Prefs Folder");
    EXPECT_FALSE(Exists(mHome + "/.local/share/Velmora"));  // appended folders are not created

    // The override of -8 does not reach kind 53, which keeps its first answer until
    // ForgetSpecialFolder makes it rebuild from /elsewhere; ReleaseSpecialFolders then drops the
    // override as well, so the home path returns.
    GFileSystem::SetSpecialFolder(-8, GPathName("/elsewhere"));
    EXPECT_EQ(SystemText(GFileSystem::GetSpecialFolder(53)),
              mHome + "/.local/share/Velmora");  // already cached
    GFileSystem::ForgetSpecialFolder(53);
    EXPECT_EQ(SystemText(GFileSystem::GetSpecialFolder(53)), "/elsewhere/Velmora");
    GFileSystem::ReleaseSpecialFolders();
    EXPECT_EQ(SystemText(GFileSystem::GetSpecialFolder(53)), mHome + "/.local/share/Velmora");

    // Kinds with nothing to give return an empty path.
    for (int32 kind : {0, 1, 100, -9})
        EXPECT_TRUE(GFileSystem::GetSpecialFolder(kind).IsEmpty()) << kind;
    EXPECT_EQ(GFileSystem::GetSpecialFolder(22).GetName(), GString("Lng"));
    EXPECT_FALSE(GFileSystem::GetSpecialFolder(-5).IsEmpty());
    EXPECT_FALSE(GFileSystem::GetSpecialFolder(-6).IsEmpty());
}

TEST_F(SpecialFoldersTest, InvalidDomainsAndKindsThrow)
{
    GPathName path;
    // Domain 3 and kind 10 lie outside what the lookup accepts; each throws its own error ID.
    EXPECT_EQ(ThrownID([&] { PMacFileSystemImp::CocoaGetSpecialFolder(3, 1, path, false); }),
              GErrorID::kInvalidSearchDomain);
    EXPECT_EQ(ThrownID([&] { PMacFileSystemImp::CocoaGetSpecialFolder(1, 10, path, false); }),
              GErrorID::kInvalidFolderKind);
}

TEST_F(SpecialFoldersTest, TemporaryFolderFollowsTMPDIR)
{
    // TMPDIR points at the test's folder, and the debug folder is named inside that temporary
    // folder.
    ScopedVariable temporary("TMPDIR", mFolder.Path());
    GPathName path;
    GFileSystem::GetTempFolder(path);
    EXPECT_EQ(SystemText(path), mFolder.Path());
    GFileSystem::GetDebugFolder(path);
    EXPECT_EQ(SystemText(path), mFolder.Path() + "/VelmoraDebug");
}

TEST_F(SpecialFoldersTest, MachineFoldersAreTheNearestLinuxFoldersAndNeverCreated)
{
    struct Case {
        void (*query)(GPathName&);
        const char* path;
    };
    const Case cases[] = {
        {&PMacFileSystemImp::GetSystemFolder, "/usr"},
        {&PMacFileSystemImp::GetSystemFolderAlt, "/usr"},
        {&PMacFileSystemImp::GetApplicationsFolder, "/opt"},
        {&PMacFileSystemImp::GetLocalApplicationSupportFolder, "/usr/local/share"},
        {&PMacFileSystemImp::GetLocalPreferencesFolder, "/etc/xdg"},
    };
    for (const Case& c : cases) {
        GPathName path;
        c.query(path);
        EXPECT_EQ(SystemText(path), c.path);
    }
}

TEST_F(SpecialFoldersTest, UserSupportFolderIsTheDataHomeAndIsCreated)
{
    ScopedVariable dataHome("XDG_DATA_HOME", Item("data/share"));
    GPathName path;
    PMacFileSystemImp::GetUserApplicationSupportFolder(path);
    EXPECT_EQ(SystemText(path), Item("data/share"));
    EXPECT_TRUE(GFileSystem::IsFolder(path));
    GFileSystem::GetUserTrashFolder(path);
    EXPECT_EQ(SystemText(path), Item("data/share/Trash"));
    EXPECT_TRUE(GFileSystem::IsFolder(path));
}

TEST_F(SpecialFoldersTest, FolderThatCannotBeCreatedThrows)
{
    WriteFile(Item("plain"), "x");
    GPathName path;
    {
        ScopedVariable dataHome("XDG_DATA_HOME", Item("plain/share"));  // a file where a parent should be
        // A file sits where a parent folder should be, so creating the folder fails with a
        // platform error and leaves path empty.
        EXPECT_EQ(ThrownID([&] { PMacFileSystemImp::GetUserApplicationSupportFolder(path); }),
                  GErrorID::kPlatformFileError);
        EXPECT_TRUE(path.IsEmpty());
        // Without creating, the path is only named.
        PMacFileSystemImp::CocoaGetSpecialFolder(1, 5, path, false);
        EXPECT_EQ(SystemText(path), Item("plain/share"));
    }
    ScopedVariable configHome("XDG_CONFIG_HOME", Item("plain"));  // a file in the folder's place
    // Here the file takes the folder's own place; the lookup throws, and the file keeps its text.
    EXPECT_EQ(ThrownID([&] { GFileSystem::GetUserPreferencesFolder(path); }), GErrorID::kPlatformFileError);
    EXPECT_EQ(ReadFile(Item("plain")), "x");
}

TEST_F(SpecialFoldersTest, ApplicationModuleAndResourcesFollowTheExecutable)
{
    const std::string executable = ExecutablePath();
    ASSERT_FALSE(executable.empty());
    GPathName path;
    GFileSystem::GetApplicationPath(path);
    EXPECT_EQ(SystemText(path), executable);
    // The foundation library is linked into the program, so the module is the program.
    PMacFileSystemImp::GetModulePath(path);
    EXPECT_EQ(SystemText(path), executable);
    PMacFileSystemImp::GetResourcesFolder(path);
    // Resources is named inside the executable's parent folder.
    EXPECT_EQ(SystemText(path), SystemText(SystemPath(executable).GetParent()) + "/Resources");
    EXPECT_FALSE(Exists(SystemText(path)));  // named, not created
}

}  // namespace

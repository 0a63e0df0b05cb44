#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/GDateTime.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/tests/TestStrings.h"
#include "testing/ChildProcess.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::MakeLink;
using filesystemtest::ModeOf;
using filesystemtest::OtherDeviceFolder;
using filesystemtest::SystemPath;
using filesystemtest::SystemText;
using filesystemtest::ThrownID;
using filesystemtest::WriteFile;
using foundationtest::UTF8;
using travok::testing::ChildProcess;

namespace {

class AttributesTest : public FileSystemTest {};

TEST_F(AttributesTest, PermissionBitsOfChosenClassesChangeOthersStay)
{
    WriteFile(Item("f"), "");
    const std::pair<mode_t, mode_t> cases[] = {{04777, 04755}, {04700, 04755}, {0600, 0655}};
    for (const auto& entry : cases) {
        ASSERT_EQ(::chmod(Item("f").c_str(), entry.first), 0);
        GFileSystem::SetPermissionsUnresolved(ItemPath("f"), 6, true, false, true);
        EXPECT_EQ(ModeOf(Item("f")), entry.second) << std::oct << entry.first;
    }
    bool read = true, write = true, execute = true;
    GFileSystem::GetPermissionsUnresolved(ItemPath("f"), 3, &read, &write, &execute);
    EXPECT_FALSE(read || write || execute);
    GFileSystem::GetPermissions(ItemPath("f"), 2, &read, &write, &execute);
    EXPECT_TRUE(read);
    EXPECT_FALSE(write);
    EXPECT_TRUE(execute);
    GFileSystem::GetPermissions(ItemPath("f"), 8, &read, nullptr, nullptr);
    EXPECT_TRUE(read);

    WriteFile(Item("g"), "");
    GFileSystem::CopyPermissions(ItemPath("f"), ItemPath("g"));
    EXPECT_EQ(ModeOf(Item("g")), ModeOf(Item("f")));
}

TEST_F(AttributesTest, OwnerIsTheCurrentUser)
{
    WriteFile(Item("f"), "");
    int32 user = -1;
    int32 group = -1;
    GFileSystem::GetOwner(ItemPath("f"), user, group);
    EXPECT_EQ(user, int32(::geteuid()));
    EXPECT_TRUE(GFileSystem::IsOwnedByCurrentUser(ItemPath("f")));
}

TEST_F(AttributesTest, NotWritableLeavesTheItemLockedWithoutWriteAccess)
{
    if (!HasUserAttributes())
        GTEST_SKIP() << "no user extended attributes here";
    WriteFile(Item("f"), "");
    ::chmod(Item("f").c_str(), 0644);
    GFileSystem::SetWritable(ItemPath("f"), false);
    EXPECT_EQ(GFileSystem::GetLockStatus(ItemPath("f")), 2);
    EXPECT_EQ(ModeOf(Item("f")) & 0200, mode_t(0));
    EXPECT_FALSE(GFileSystem::IsWritable(ItemPath("f")));
    GFileSystem::SetWritable(ItemPath("f"), true);
    EXPECT_EQ(GFileSystem::GetLockStatus(ItemPath("f")), 1);
    EXPECT_TRUE(GFileSystem::IsWritable(ItemPath("f")));
}

TEST_F(AttributesTest, LockedCopyIsUnlockedAndLockedMoveStaysLocked)
{
    if (!HasUserAttributes())
        GTEST_SKIP() << "no user extended attributes here";
    WriteFile(Item("f"), "x");
    GFileSystem::SetLocked(ItemPath("f"), true);
    GPathName copy;
    GFileSystem::CopyFile(ItemPath("f"), ItemPath("copies"), copy, false);
    EXPECT_EQ(GFileSystem::GetLockStatus(copy), 1);
    GPathName moved;
    GFileSystem::MoveFile(ItemPath("f"), ItemPath("moved"), moved, false);
    EXPECT_EQ(GFileSystem::GetLockStatus(moved), 2);
}

TEST_F(AttributesTest, WithoutUserAttributesCodesAndLocksAreQuietNoOps)
{
    GPathName procFile("/proc/self/status");  // procfs keeps no user attributes
    if (PMacFileSystemImp::HasUserAttributes(procFile))
        GTEST_SKIP() << "this procfs keeps user attributes";
    uint32 creator = 1;
    uint32 type = 1;
    PMacFileSystemImp::CocoaSetCodes(procFile, 0x41424344u, 0x45464748u);
    PMacFileSystemImp::CocoaGetCodes(procFile, creator, type);
    EXPECT_EQ(creator, 0u);
    EXPECT_EQ(type, 0u);
    PMacFileSystemImp::CocoaSetUserImmutable(procFile, true);
    EXPECT_FALSE(PMacFileSystemImp::CocoaIsUserImmutable(procFile));
}

TEST_F(AttributesTest, CodesLiveInTheFinderInfoAttribute)
{
    if (!HasUserAttributes())
        GTEST_SKIP() << "no user extended attributes here";
    WriteFile(Item("f"), "");
    PMacFileSystemImp::CocoaSetCodes(ItemPath("f"), 0x43415249u, 0x50444620u);
    char info[32] = {};
    ASSERT_EQ(::getxattr(Item("f").c_str(), "user.com.apple.FinderInfo", info, sizeof(info)), 32);
    EXPECT_EQ(std::string(info, 8), "PDF CARI");
    uint32 creator = 0;
    uint32 type = 0;
    PMacFileSystemImp::CocoaGetCodes(ItemPath("f"), creator, type);
    EXPECT_EQ(creator, 0x43415249u);
    EXPECT_EQ(type, 0x50444620u);
}

TEST_F(AttributesTest, ModificationDateRoundTripsAndMissingItemsThrow)
{
    WriteFile(Item("f"), "");
    GFileSystem::SetModificationDate(ItemPath("f"), GDateTime(4, 3, 2021, 5, 6, 7, true));
    GDateTime date;
    GFileSystem::GetModificationDate(ItemPath("f"), date);
    EXPECT_EQ(date.GetYear(), 2021);
    EXPECT_EQ(date.GetMonth(), 3);
    EXPECT_EQ(date.GetDay(), 4);
    EXPECT_EQ(date.GetHour(), 5);
    EXPECT_EQ(date.GetMinute(), 6);
    EXPECT_EQ(date.GetSecond(), 7);
    GFileSystem::GetCreationDate(ItemPath("f"), date);
    EXPECT_GE(date.GetYear(), 2021);
    EXPECT_EQ(ThrownID([&] { GFileSystem::GetModificationDate(ItemPath("missing"), date); }),
              GErrorID::kDateOfMissingItem);
}

TEST_F(AttributesTest, HiddenMeansALeadingDot)
{
    WriteFile(Item(".dot"), "");
    WriteFile(Item("plain"), "");
    EXPECT_TRUE(GFileSystem::IsHidden(ItemPath(".dot")));
    EXPECT_FALSE(GFileSystem::IsHidden(ItemPath("plain")));
}

TEST_F(AttributesTest, VolumesOfTheWorkFolder)
{
    WriteFile(Item("f"), "");
    EXPECT_EQ(GFileSystem::GetVolumeKind(ItemPath("f"), true), 1);
    EXPECT_TRUE(GFileSystem::IsOnSameVolume(ItemPath("f"), SystemPath(mFolder.Path())));
    EXPECT_EQ(GFileSystem::GetLockStatus(ItemPath("f")), 1);
    EXPECT_TRUE(GFileSystem::IsVolumeMounted(GString("Root")));
    EXPECT_FALSE(GFileSystem::IsVolumeMounted(GString("no such volume")));
    EXPECT_TRUE(PMacFileSystemImp::GetVolumeRemountURL(ItemPath("f")).IsEmpty());  // a local volume
    for (const GString& url : PMacFileSystemImp::ListVolumeRemountURLs())
        EXPECT_FALSE(url.IsEmpty());
    GString mountPath;
    EXPECT_TRUE(PMacFileSystemImp::CocoaFindMountedVolume(GString("Root"), mountPath));
    EXPECT_EQ(mountPath, GString("/"));
    GString rootName;
    EXPECT_TRUE(PMacFileSystemImp::CocoaGetVolumeName(GPathName("/"), rootName));
    EXPECT_EQ(rootName, GString("Root"));
    OtherDeviceFolder other(mFolder.Path());
    if (other.IsAvailable()) {
        EXPECT_FALSE(GFileSystem::IsOnSameVolume(ItemPath("f"), SystemPath(other.Get())));
    }
}

// The names of the volumes that hold the root, an item of the work folder, an item of its subfolder
// "mounted", and the colon forms of two paths on the root volume.
std::string VolumeNamesOf(const std::string& inWorkFolder)
{
    std::string names;
    for (const std::string& path : {std::string("/"), inWorkFolder + "/f", inWorkFolder + "/mounted/f"}) {
        GString name;
        PMacFileSystemImp::CocoaGetVolumeName(SystemPath(path), name);
        names += UTF8(name) + "\n";
    }
    return names + UTF8(GPathName("/a/b").GetHFSPath()) + "\n" + UTF8(GPathName("/").GetHFSPath());
}

// A folder of the root file system mounted elsewhere (a bind mount, like the one "ip netns add" leaves)
// is a volume of its own; the root file system stays the volume "Root" with everything else on it.
TEST_F(AttributesTest, ABindMountLeavesTheRootVolumeItsName)
{
    struct stat root;
    struct stat work;
    ASSERT_EQ(::stat("/", &root), 0);
    ASSERT_EQ(::stat(mFolder.Path().c_str(), &work), 0);
    if (root.st_dev != work.st_dev)
        GTEST_SKIP() << "the temporary folder is not on the root file system";
    MakeFolder(Item("mounted"));
    WriteFile(Item("mounted/f"), "");
    WriteFile(Item("f"), "");
    const std::string mounted = Item("mounted");
    // The mount lives in a mount namespace of the child's own and goes with it.
    ChildProcess child([&](ChildProcess::Side& ioChild) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(mounted.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 2;
        ioChild.Report(VolumeNamesOf(mFolder.Path()));
        return 0;
    });
    const int code = child.Wait();
    if (code == 2)
        GTEST_SKIP() << "no mount namespace of the test's own (it needs root)";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(child.Report(), "Root\nRoot\nmounted\nRoot:a:b\nRoot:");
    EXPECT_EQ(VolumeNamesOf(mFolder.Path()), "Root\nRoot\nRoot\nRoot:a:b\nRoot:");
}

TEST_F(AttributesTest, BundlesByTheirNamingRules)
{
    MakeFolder(Item("A.app/Contents/MacOS"));
    MakeFolder(Item("B.APP"));
    MakeFolder(Item("C.APP/Contents"));
    WriteFile(Item("C.APP/Contents/PkgInfo"), "APPL????");
    WriteFile(Item("D.app"), "");
    WriteFile(Item("A.app/Contents/MacOS/a"), "");
    WriteFile(Item("A.app/Contents/Info.plist"),
              "<dict><key>CFBundleShortVersionString</key>\n<string>5.2.1</string>"
              "<key>CFBundleExecutable</key><string>a</string></dict>");
    EXPECT_TRUE(GFileSystem::IsBundle(ItemPath("A.app")));
    EXPECT_FALSE(GFileSystem::IsBundle(ItemPath("B.APP")));
    EXPECT_TRUE(GFileSystem::IsBundle(ItemPath("C.APP")));
    EXPECT_FALSE(GFileSystem::IsBundle(ItemPath("D.app")));

    GPathName root;
    GFileSystem::FindPackageRoot(ItemPath("A.app/Contents/MacOS/a"), root);
    EXPECT_EQ(SystemText(root), Item("A.app"));
    EXPECT_EQ(ThrownID([&] { GFileSystem::FindPackageRoot(ItemPath("D.app"), root); }),
              GErrorID::kPackageRootNotFound);
    EXPECT_EQ(SystemText(root), "/");  // where the search stopped
    EXPECT_EQ(ThrownID([&] { GFileSystem::FindFrameworkRoot(ItemPath("D.app"), root); }),
              GErrorID::kFrameworkRootNotFound);

    int32 major = 0;
    int32 minor = 0;
    GFileSystem::GetBundleVersion(ItemPath("A.app"), major, minor);
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(SystemText(GFileSystem::GetBundleExecutablePath(ItemPath("A.app"))),
              Item("A.app/Contents/MacOS/a"));
    EXPECT_EQ(ThrownID([&] { GFileSystem::GetBundleVersion(ItemPath("D.app"), major, minor); }),
              GErrorID::kVersionNotFound);
}

TEST_F(AttributesTest, VolumeKindOfALinkAsPassedOrResolved)
{
    MakeLink(Item("missing"), Item("dangling"));
    EXPECT_EQ(GFileSystem::GetVolumeKind(ItemPath("dangling"), false), 1);  // the link itself lies here
    EXPECT_EQ(ThrownID([&] { GFileSystem::GetVolumeKind(ItemPath("dangling"), true); }), GErrorID::kNotFound);
    OtherDeviceFolder other(mFolder.Path());
    if (!other.IsAvailable())
        return;
    MakeLink(other.Get(), Item("elsewhere"));
    GString here;
    GString linked;
    GString there;
    ASSERT_TRUE(PMacFileSystemImp::CocoaGetVolumeName(SystemPath(mFolder.Path()), here));
    ASSERT_TRUE(PMacFileSystemImp::CocoaGetVolumeName(ItemPath("elsewhere"), linked));
    ASSERT_TRUE(PMacFileSystemImp::CocoaGetVolumeName(SystemPath(other.Get()), there));
    EXPECT_NE(here, there);
    EXPECT_EQ(linked, here);
}

TEST_F(AttributesTest, FrameworksByNameAndFolder)
{
    MakeFolder(Item("K.framework/Versions/A"));
    WriteFile(Item("L.framework"), "");
    MakeLink(Item("K.framework"), Item("M.framework"));
    MakeLink(Item("K.framework"), Item("N"));
    EXPECT_TRUE(GFileSystem::IsFramework(ItemPath("K.framework")));
    EXPECT_TRUE(GFileSystem::IsFramework(ItemPath("M.framework")));  // a link to a framework folder
    EXPECT_FALSE(GFileSystem::IsFramework(ItemPath("L.framework")));
    EXPECT_FALSE(GFileSystem::IsFramework(ItemPath("N")));  // the name as passed decides
    GPathName root;
    GFileSystem::FindFrameworkRoot(ItemPath("K.framework/Versions/A"), root);
    EXPECT_EQ(SystemText(root), Item("K.framework"));
}

TEST_F(AttributesTest, BundleVersionTexts)
{
    struct Case {
        const char* name;
        const char* plist;
        int32 major;
        int32 minor;
    };
    const Case cases[] = {
        {"V.app", "<key>CFBundleShortVersionString</key><string>5.2.1</string>", 5, 2},
        {"W.app", "<key>CFBundleShortVersionString</key><string>7</string>", 7, 0},
        {"X.app", "<key>CFBundleExecutable</key><string>x</string>", 0, 0},  // no version
        // Numbers beyond 32 bits stop at the largest one.
        {"Y.app", "<key>CFBundleShortVersionString</key><string>99999999999.-99999999999</string>",
         2147483647, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        MakeFolder(Item(std::string(c.name) + "/Contents"));
        WriteFile(Item(std::string(c.name) + "/Contents/Info.plist"),
                  std::string("<dict>") + c.plist + "</dict>");
        int32 major = -1;
        int32 minor = -1;
        GFileSystem::GetBundleVersion(ItemPath(c.name), major, minor);
        EXPECT_EQ(major, c.major) << c.name;
        EXPECT_EQ(minor, c.minor) << c.name;
    }
}

}  // namespace

namespace {

class VolumeNamesTest : public FileSystemTest {};

TEST_F(VolumeNamesTest, MountedVolumesAreFoundByTheLastElementOfTheirMountPoint)
{
    OtherDeviceFolder other(mFolder.Path());
    if (!other.IsAvailable())
        GTEST_SKIP() << "no second file system";
    GString name;
    ASSERT_TRUE(PMacFileSystemImp::CocoaGetVolumeName(SystemPath(other.Get()), name));
    GString mountPath;
    ASSERT_TRUE(PMacFileSystemImp::CocoaFindMountedVolume(name, mountPath));
    std::string mount = SystemText(GPathName(mountPath));
    EXPECT_EQ(other.Get().compare(0, mount.size() + 1, mount + "/"), 0) << mount;
    EXPECT_EQ(GPathName(mountPath).GetName(), name);
    EXPECT_EQ(GPathName::GetVolumeMountPath(name), mountPath);
    EXPECT_EQ(GPathName::GetVolumeName(mountPath), name);
    EXPECT_EQ(GPathName::GetVolumeMountPath(GString("NoSuchVolume")), GString("/Volumes/NoSuchVolume"));
}

}  // namespace

#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

using namespace PMacFileSupport;

namespace {

struct Mount {
    uint64_t id = 0;
    std::string source;
    std::string point;
    std::string type;
};

// "\040" and the other octal escapes of the mount table.
std::string Unescape(const std::string& inText)
{
    std::string text;
    for (size_t i = 0; i < inText.size(); ++i) {
        if (inText[i] == '\\' && i + 3 < inText.size()) {
            text += char(std::stoi(inText.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += inText[i];
        }
    }
    return text;
}

// The mounted volumes in the kernel's order. A line of the table: id, parent id, device, root,
// mount point, options, optional fields up to "-", then type and source.
std::vector<Mount> ListMounts()
{
    std::vector<Mount> mounts;
    // The calling thread's: a thread may have a mount namespace of its own.
    std::ifstream table("/proc/thread-self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        Mount mount;
        std::string skipped;
        if (!(fields >> mount.id >> skipped >> skipped >> skipped >> mount.point))
            continue;
        while (fields >> skipped && skipped != "-") {
        }
        if (fields >> mount.type >> mount.source) {
            mount.source = Unescape(mount.source);
            mount.point = Unescape(mount.point);
            mounts.push_back(mount);
        }
    }
    return mounts;
}

// The mount that holds the item itself (a link, not its target), as the kernel answers it: a folder
// of the same file system mounted elsewhere (a bind mount) is another mount and changes nothing here.
bool FindMount(const std::string& inText, Mount& outMount)
{
    struct statx item;
    if (::statx(AT_FDCWD, inText.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &item) != 0)
        return false;
    // Kernels before 5.8 do not name the mount; the item then has no known volume.
    if ((item.stx_mask & STATX_MNT_ID) != 0) {
        for (const Mount& mount : ListMounts()) {
            if (mount.id == item.stx_mnt_id) {
                outMount = mount;
                return true;
            }
        }
    }
    errno = ENOENT;
    return false;
}

Mount MountOrThrow(const GPathName& inPath)
{
    Mount mount;
    if (!FindMount(UsableText(inPath), mount))
        PMacFileSystemImp::ThrowSystemError(errno != 0 ? errno : ENOENT);
    return mount;
}

// The mount id of the item (a link itself with inNoFollow); false where the kernel names none.
bool MountID(const std::string& inText, bool inNoFollow, uint64_t& outID)
{
    struct statx item;
    if (::statx(AT_FDCWD, inText.c_str(), inNoFollow ? AT_SYMLINK_NOFOLLOW : 0, STATX_MNT_ID, &item) != 0
        || (item.stx_mask & STATX_MNT_ID) == 0)
        return false;
    outID = item.stx_mnt_id;
    return true;
}

// Network and remote file systems; everything else is a local volume.
bool IsNetworkType(const std::string& inType)
{
    static const char* const kNetworkTypes[] = {"nfs",        "nfs4",  "cifs",       "smb3", "smbfs",
                                                "ncpfs",      "afs",   "9p",         "ceph", "glusterfs",
                                                "fuse.sshfs", "davfs", "fuse.davfs2"};
    for (const char* type : kNetworkTypes) {
        if (inType == type)
            return true;
    }
    return false;
}

// The root file system has no name of its own on Linux; a boot volume needs one, so
// that colon paths keep their root.
const char* const kRootVolumeName = "Root";

// The volume's name: the last element of its mount point.
std::string VolumeName(const Mount& inMount)
{
    std::string name = NameText(inMount.point);
    return name.empty() ? std::string(kRootVolumeName) : name;
}

// Where a network volume can be mounted from again, as a URL; local volumes have none.
std::string RemountURL(const Mount& inMount)
{
    if (inMount.type.rfind("cifs", 0) == 0 || inMount.type.rfind("smb", 0) == 0)
        return inMount.source.rfind("//", 0) == 0 ? "smb:" + inMount.source : std::string();
    size_t colon = inMount.source.find(":/");
    if (inMount.type.rfind("nfs", 0) == 0 && colon != std::string::npos && colon > 0)
        return "nfs://" + inMount.source.substr(0, colon) + inMount.source.substr(colon + 1);
    return std::string();
}

GString ToGString(const std::string& inText)
{
    return GString(inText.data(), int(inText.size()), GUTF8Encoding::GetDefault(), GString::kToUnicode);
}

}  // namespace

namespace PMacFileSupport {

bool OnOneMount(const std::string& inItem, const std::string& inFolder)
{
    uint64_t item = 0;
    uint64_t folder = 0;
    if (MountID(inItem, true, item) && MountID(inFolder, false, folder))
        return item == folder;
    struct stat itemStatus;
    struct stat folderStatus;
    return LStat(inItem, itemStatus) && Stat(inFolder, folderStatus)
           && itemStatus.st_dev == folderStatus.st_dev;
}

bool IsOnReadOnlyFileSystem(const std::string& inText, std::string* outMountPoint)
{
    // A link that leads nowhere lies where its folder lies.
    struct statvfs status;
    if ((::statvfs(inText.c_str(), &status) != 0 && ::statvfs(ParentText(inText).c_str(), &status) != 0)
        || (status.f_flag & ST_RDONLY) == 0)
        return false;
    Mount mount;
    if (outMountPoint != nullptr)
        *outMountPoint = FindMount(inText, mount) ? mount.point : std::string();
    return true;
}

std::string ReadOnlyText(const std::string& inText)
{
    std::string mountPoint;
    IsOnReadOnlyFileSystem(inText, &mountPoint);
    return mountPoint.empty() ? std::string("its file system is read-only")
                              : "the file system mounted at \"" + EscapedText(mountPoint) + "\" is read-only";
}

}  // namespace PMacFileSupport

int32 PMacFileSystemImp::GetVolumeKind(const GPathName& inPath, bool inResolveAliases)
{
    GPathName path = inPath;
    if (inResolveAliases)
        ThrowOSError(CocoaResolveAliases(inPath, path, nullptr));
    if (CocoaIsVolumeLocal(path))
        return 1;
    if (CocoaIsVolumeInternal(path))
        return CocoaIsVolumeRemovable(path) ? 5 : 0;
    return 2;
}

bool PMacFileSystemImp::CocoaIsVolumeLocal(const GPathName& inPath)
{
    return !IsNetworkType(MountOrThrow(inPath).type);
}

// Linux tells no internal bus from an external one for every device: a local volume counts as internal.
bool PMacFileSystemImp::CocoaIsVolumeInternal(const GPathName& inPath)
{
    return CocoaIsVolumeLocal(inPath);
}

bool PMacFileSystemImp::CocoaIsVolumeRemovable(const GPathName& inPath)
{
    struct stat status;
    if (!LStat(UsableText(inPath), status))
        ThrowSystemError(errno);
    std::ostringstream flag;
    flag << "/sys/dev/block/" << major(status.st_dev) << ':' << minor(status.st_dev);
    std::ifstream own(flag.str() + "/removable");
    std::ifstream disk(flag.str() + "/../removable");
    int removable = 0;
    if (!(own >> removable))
        disk >> removable;
    return removable == 1;
}

bool PMacFileSystemImp::IsOnSameVolume(const GPathName& inPath1, const GPathName& inPath2)
{
    GPathName first;
    GPathName second;
    ThrowOSError(CocoaResolveAliases(inPath1, first, nullptr));
    ThrowOSError(CocoaResolveAliases(inPath2, second, nullptr));
    return CocoaIsSameVolume(first, second);
}

bool PMacFileSystemImp::CocoaIsSameVolume(const GPathName& inPath1, const GPathName& inPath2)
{
    struct stat a;
    struct stat b;
    if (!Stat(UsableText(inPath1), a) || !Stat(UsableText(inPath2), b))
        ThrowSystemError(errno);
    return a.st_dev == b.st_dev;
}

bool PMacFileSystemImp::IsVolumeMounted(const GString& inVolumeName)
{
    GExceptionContextGuard context(inVolumeName);
    GString mountPath;
    return CocoaFindMountedVolume(inVolumeName, mountPath);
}

bool PMacFileSystemImp::CocoaFindMountedVolume(const GString& inVolumeName, GString& outMountPath)
{
    outMountPath.Clear();
    std::string wanted = PMacFileSystemImp::ToSystemText(GPathName(inVolumeName));
    if (wanted == kRootVolumeName) {  // the root wins over a folder that happens to share its name
        outMountPath = GString("/");
        return true;
    }
    for (const Mount& mount : ListMounts()) {
        if (VolumeName(mount) == wanted) {
            outMountPath = ToGString(mount.point);
            return true;
        }
    }
    return false;
}

bool PMacFileSystemImp::CocoaGetVolumeName(const GPathName& inPath, GString& outVolumeName)
{
    std::string text;
    Mount mount;
    if (!TryUsableText(inPath, text) || !FindMount(text, mount))
        return false;
    outVolumeName = ToGString(VolumeName(mount));
    return true;
}

GString PMacFileSystemImp::GetVolumeRemountURL(const GPathName& inPath)
{
    GString url;
    CocoaGetVolumeRemountURL(url, inPath);
    return url;
}

void PMacFileSystemImp::CocoaGetVolumeRemountURL(GString& outURL, const GPathName& inPath)
{
    outURL = ToGString(RemountURL(MountOrThrow(inPath)));
}

GTable<GString> PMacFileSystemImp::ListVolumeRemountURLs()
{
    GTable<GString> urls;
    CocoaListVolumeRemountURLs(urls);
    return urls;
}

void PMacFileSystemImp::CocoaListVolumeRemountURLs(GTable<GString>& outURLs)
{
    for (const Mount& mount : ListMounts()) {
        std::string url = RemountURL(mount);
        if (!url.empty())
            outURLs.Append(ToGString(url));
    }
}

#include "foundation/core/PLinuxAccessLists.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";

// The kernel's form of a list: a 4-byte version, then entries of a 2-byte tag, 2-byte permissions
// and a 4-byte id.
constexpr size_t kHeaderSize = 4;
constexpr size_t kEntrySize = 8;
constexpr uint16_t kOwningGroupTag = 0x04;
constexpr uint16_t kMaskTag = 0x10;

bool HasNoList(int inError)
{
    return inError == ENODATA || inError == ENOTSUP || inError == EOPNOTSUPP;
}

// The list of the name, empty when the item has none (or its file system keeps none); false when it
// cannot be read.
bool ReadList(int inItem, const char* inName, std::vector<char>& outList)
{
    outList.clear();
    for (;;) {
        const ssize_t size = ::fgetxattr(inItem, inName, nullptr, 0);
        if (size < 0)
            return HasNoList(errno);
        outList.resize(size_t(size));
        const ssize_t read = ::fgetxattr(inItem, inName, outList.data(), outList.size());
        if (read >= 0) {
            outList.resize(size_t(read));
            return true;
        }
        if (errno != ERANGE)  // grown meanwhile: asked again
            return HasNoList(errno);
    }
}

uint16_t ReadShort(const char* inBytes)
{
    uint16_t value;
    std::memcpy(&value, inBytes, sizeof value);
    return value;
}

// What the access list gives the owning group: its entry within the mask.
mode_t OwningGroupBits(const std::vector<char>& inList, mode_t inFallback)
{
    mode_t group = inFallback;
    mode_t mask = 07;
    for (size_t at = kHeaderSize; at + kEntrySize <= inList.size(); at += kEntrySize) {
        const uint16_t tag = ReadShort(inList.data() + at);
        const mode_t permissions = ReadShort(inList.data() + at + 2) & 07;
        if (tag == kOwningGroupTag)
            group = permissions;
        else if (tag == kMaskTag)
            mask = permissions;
    }
    return group & mask;
}

// The copy's group bits narrowed to what the source's owning group had.
void NarrowGroupBits(int inTo, const std::vector<char>& inList)
{
    struct stat status;
    if (::fstat(inTo, &status) != 0)
        return;
    const mode_t group = OwningGroupBits(inList, (status.st_mode >> 3) & 07);
    const mode_t narrowed = (status.st_mode & 07707) | (group << 3);
    if (narrowed != (status.st_mode & 07777))
        ::fchmod(inTo, narrowed);
}

// Gives the copy the source's list of the name, or takes away the one it has when the source has none.
bool CopyList(int inFrom, int inTo, const char* inName, bool inAccess, bool inInheritedNone, int& outError)
{
    std::vector<char> list;
    if (!ReadList(inFrom, inName, list)) {
        outError = errno;
        return false;
    }
    if (list.empty()) {
        if (inInheritedNone || ::fremovexattr(inTo, inName) == 0 || HasNoList(errno))
            return true;
    } else if (::fsetxattr(inTo, inName, list.data(), list.size(), 0) == 0) {
        return true;
    }
    outError = errno;
    if (inAccess && !list.empty())
        NarrowGroupBits(inTo, list);
    return false;
}

}  // namespace

namespace PLinuxAccessLists {

mode_t ModeWithinList(int inItem, mode_t inMode)
{
    std::vector<char> list;
    if (!ReadList(inItem, kAccessList, list) || list.empty())
        return inMode;
    return (inMode & ~mode_t(070)) | (OwningGroupBits(list, (inMode >> 3) & 07) << 3);
}

bool CopyLists(int inFrom, int inTo, bool inFolder, bool inInheritedNone, int& outError)
{
    bool kept = CopyList(inFrom, inTo, kAccessList, true, inInheritedNone, outError);
    if (inFolder)
        kept = CopyList(inFrom, inTo, kDefaultList, false, inInheritedNone, outError) && kept;
    return kept;
}

bool FolderPassesOnNone(const std::string& inPath)
{
    return ::getxattr(inPath.c_str(), kDefaultList, nullptr, 0) < 0 && HasNoList(errno);
}

}  // namespace PLinuxAccessLists

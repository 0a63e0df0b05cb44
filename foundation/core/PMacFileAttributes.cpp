#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GFileKind.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PUNIXFileImp.h"

#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

using namespace PMacFileSupport;

namespace {

// Creator and type codes in the Finder's own 32-byte layout (type, then creator),
// the name file servers use for Mac metadata on Linux.
const char kFinderInfoAttribute[] = "user.com.apple.FinderInfo";
constexpr size_t kFinderInfoSize = 32;

bool Unsupported(int inErrno)
{
    return inErrno == ENOTSUP || inErrno == EOPNOTSUPP;
}

bool Absent(int inErrno)
{
    return inErrno == ENODATA || Unsupported(inErrno);
}

void PutCode(uint8* outBytes, uint32 inCode)
{
    for (int i = 0; i < 4; ++i)
        outBytes[i] = uint8(inCode >> (24 - 8 * i));
}

uint32 GetCode(const uint8* inBytes)
{
    return (uint32(inBytes[0]) << 24) | (uint32(inBytes[1]) << 16) | (uint32(inBytes[2]) << 8) | inBytes[3];
}

// The item at inItem (its aliases resolved) is locked: by its flag, its volume, or another process's lock.
bool IsLockedItem(const GPathName& inItem)
{
    return PMacFileSystemImp::CocoaIsUserImmutable(inItem) || PMacFileSystemImp::IsOnReadOnlyVolume(inItem)
           || PUNIXFileImp::IsItemLockedByAnotherProcess(inItem);
}

bool IsTextCodes(uint32 inCreator, uint32 inType)
{
    return inCreator == GFileKind::CodeToNumber(GBuffer("LMAN"))
           && inType == GFileKind::CodeToNumber(GBuffer("TEXT"));
}

}  // namespace

bool PMacFileSystemImp::IsHidden(const GPathName& inPath)
{
    // Linux has no hidden flag: a leading '.' is what hides an item.
    return NameText(ToSystemText(inPath)).rfind('.', 0) == 0;
}

void PMacFileSystemImp::SetHidden(const GPathName&, bool)
{
    // No hidden flag on Linux: only the name hides an item, and renaming is not asked for.
}

bool PMacFileSystemImp::HasUserAttributes(const GPathName& inPath)
{
    char probe;
    if (::getxattr(UsableText(inPath).c_str(), kLockedAttribute, &probe, sizeof(probe)) >= 0)
        return true;
    return !Unsupported(errno);
}

int32 PMacFileSystemImp::GetLockStatus(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    GPathName resolved;
    ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    return GetLockStatusUnresolved(resolved);
}

int32 PMacFileSystemImp::GetLockStatusUnresolved(const GPathName& inPath)
{
    if (CocoaIsUserImmutable(inPath))
        return kLockedFlag;
    return IsOnReadOnlyVolume(inPath) ? kReadOnlyVolume : kNotLocked;
}

void PMacFileSystemImp::SetLocked(const GPathName& inPath, bool inLocked)
{
    GPathName resolved;
    {
        GExceptionContextGuard context(inPath);
        ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    }
    GExceptionContextGuard context(resolved);
    CocoaSetUserImmutable(resolved, inLocked);
}

void PMacFileSystemImp::SetLockedUnresolved(const GPathName& inPath, bool inLocked)
{
    GExceptionContextGuard context(inPath);
    CocoaSetUserImmutable(inPath, inLocked);
}

bool PMacFileSystemImp::IsLocked(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    GPathName resolved;
    ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    return IsLockedItem(resolved);
}

bool PMacFileSystemImp::IsLockedUnresolved(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    return IsLockedItem(inPath);
}

// The item itself: a link is never locked, its target may be.
bool PMacFileSystemImp::CocoaIsUserImmutable(const GPathName& inPath)
{
    char value;
    if (::lgetxattr(UsableText(inPath).c_str(), kLockedAttribute, &value, sizeof(value)) >= 0
        || errno == ERANGE)
        return true;
    if (Absent(errno))
        return false;
    ThrowSystemError(errno);
}

void PMacFileSystemImp::CocoaSetUserImmutable(const GPathName& inPath, bool inLocked)
{
    std::string text = UsableText(inPath);
    int result = inLocked ? ::setxattr(text.c_str(), kLockedAttribute, "1", 1, 0)
                          : ::removexattr(text.c_str(), kLockedAttribute);
    // Without user attributes there is no place for the flag: a documented no-op, told where a copy or
    // move listens (a moved item gets its flag back this way).
    if (result != 0 && inLocked && Unsupported(errno))
        PMacFileLeftBehind::TellNotKept(text, "locked flag", errno);
    else if (result != 0 && !Absent(errno))
        ThrowSystemError(errno);
}

bool PMacFileSystemImp::IsOnReadOnlyVolume(const GPathName& inPath)
{
    std::string text = UsableText(inPath);
    struct statvfs volume;
    // A link whose target is missing lies on the volume of its folder.
    if (::statvfs(text.c_str(), &volume) != 0 && ::statvfs(ParentText(text).c_str(), &volume) != 0)
        ThrowSystemError(errno);
    return (volume.f_flag & ST_RDONLY) != 0;
}

void PMacFileSystemImp::CocoaGetCodes(const GPathName& inPath, uint32& outCreator, uint32& outType)
{
    outCreator = 0;
    outType = 0;
    uint8 info[kFinderInfoSize] = {};
    ssize_t length = ::getxattr(UsableText(inPath).c_str(), kFinderInfoAttribute, info, sizeof(info));
    if (length < 0) {
        if (Absent(errno) || errno == ERANGE)
            return;
        ThrowSystemError(errno);
    }
    if (length >= 8) {
        outType = GetCode(info);
        outCreator = GetCode(info + 4);
    }
}

void PMacFileSystemImp::CocoaSetCodes(const GPathName& inPath, uint32 inCreator, uint32 inType)
{
    std::string text = UsableText(inPath);
    uint8 info[kFinderInfoSize] = {};
    ssize_t length = ::getxattr(text.c_str(), kFinderInfoAttribute, info, sizeof(info));
    if (length < 0 && errno == ERANGE)
        std::memset(info, 0, sizeof(info));
    PutCode(info, inType);
    PutCode(info + 4, inCreator);
    // Without user attributes the codes cannot be kept: a documented no-op.
    if (::setxattr(text.c_str(), kFinderInfoAttribute, info, sizeof(info), 0) != 0 && !Unsupported(errno))
        ThrowSystemError(errno);
}

void PMacFileSystemImp::SetCreatorAndType(const GPathName& inPath, uint32 inCreator, uint32 inType)
{
    CocoaSetCodes(inPath, inCreator, inType);
}

GFileKind* PMacFileSystemImp::GetFileKind(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    GString extension = inPath.GetExtension();
    if (!IsFile(inPath) && !IsFolder(inPath))
        return GFileKind::GetByExtension(extension);
    GPathName resolved;
    ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    uint32 creator = 0;
    uint32 type = 0;
    CocoaGetCodes(resolved, creator, type);
    if ((creator == 0 && type == 0) || IsTextCodes(creator, type))
        return GFileKind::GetByExtension(extension);
    return GFileKind::GetByCodes(creator, type, extension);
}

bool PMacFileSystemImp::IsBusy(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    GFileKind* kind = GetFileKind(inPath);
    if (kind->GetType() == GBuffer("brok"))
        return true;
    if ((kind->GetTypeCode() & ~0x1Fu) == 0x627A7920u)
        return true;
    return HasBusyCodes(inPath);
}

bool PMacFileSystemImp::HasBusyCodes(const GPathName& inPath)
{
    uint32 creator = 0;
    uint32 type = 0;
    CocoaGetCodes(inPath, creator, type);
    return creator == GFileKind::CodeToNumber(GBuffer("MACS"))
           && type == GFileKind::CodeToNumber(GBuffer("brok"));
}

void PMacFileSystemImp::CopyLabelAndIcon(const GPathName&, const GPathName&)
{
    // Linux file managers keep neither Finder labels nor custom icons with the item: nothing to copy.
}

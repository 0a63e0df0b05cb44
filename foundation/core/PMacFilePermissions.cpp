/*
 * Implements the permission and ownership operations of PMacFileSystemImp on POSIX calls. The
 * plain entry points resolve aliases under an exception context naming the path, then hand the
 * resolved path to their Unresolved counterparts. Those read the mode with stat, change the nine
 * rwx bits of the chosen classes and write the result back with chmod. The kCaller class is
 * handled two ways. For reading, it is answered by access tests run with the effective ids. For
 * writing, ResolveCallerClass maps it to owner, group or other. SetWritable combines the lock flag
 * with these permission calls.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PUNIXSystemException.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

using namespace PMacFileSupport;

namespace {

// Stats through PMacFileSupport's Stat and turns a failure into PUNIXSystemException carrying
// errno, whereas the members below raise failures through ThrowSystemError.
struct stat StatOrThrow(const std::string& inText)
{
    struct stat status;
    if (!Stat(inText, status))
        throw PUNIXSystemException(errno);
    return status;
}

// AT_EACCESS makes faccessat test with the effective user and group ids rather than the real ones,
// so the answer matches what the process's own opens would be allowed.
bool HasAccess(const std::string& inText, int inMode)
{
    return ::faccessat(AT_FDCWD, inText.c_str(), inMode, AT_EACCESS) == 0;
}

// Writes only through a non-null pointer, so callers may pass nullptr for any flag they do not
// need.
void Store(bool* outFlag, bool inValue)
{
    if (outFlag != nullptr)
        *outFlag = inValue;
}

// Gives the offset of a class's three rwx bits in the mode: 6 for owner, 3 for group, and 0 for
// kOther or any other value. For mode 0754 and kGroup, (0754 >> 3) & 7 is 5, which is read and
// execute.
int ClassShift(int32 inClass)
{
    return inClass == PMacFileSystemImp::kOwner ? 6 : inClass == PMacFileSystemImp::kGroup ? 3 : 0;
}

// The first getgroups call only counts the supplementary groups; the second one fills the list.
bool InSupplementaryGroups(gid_t inGroup)
{
    errno = 0;
    int count = ::getgroups(0, nullptr);
    if (count < 0)
        throw PUNIXSystemException(errno);
    // The extra slot keeps the size above zero, since getgroups given a size of 0 only counts. If
    // the list grew beyond this size between the two calls, the second call fails and throws.
    std::vector<gid_t> groups(size_t(count) + 1);
    count = ::getgroups(int(groups.size()), groups.data());
    if (count < 0)
        throw PUNIXSystemException(errno);
    for (int i = 0; i < count; ++i) {
        if (groups[size_t(i)] == inGroup)
            return true;
    }
    return false;
}

}  // namespace

// The result code of alias resolution goes to ThrowOSError under a context naming the path as
// given.
void PMacFileSystemImp::GetPermissions(const GPathName& inPath, int32 inClass, bool* outRead, bool* outWrite,
                                       bool* outExecute)
{
    GExceptionContextGuard context(inPath);
    GPathName resolved;
    ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    GetPermissionsUnresolved(resolved, inClass, outRead, outWrite, outExecute);
}

void PMacFileSystemImp::GetPermissionsUnresolved(const GPathName& inPath, int32 inClass, bool* outRead,
                                                 bool* outWrite, bool* outExecute)
{
    GExceptionContextGuard context(inPath);
    // For kCaller the flags come from access tests by effective ids, not from the mode bits, so
    // they reflect what this process may actually do.
    if (inClass == kCaller) {
        CocoaGetPermissions(inPath, true, outRead, outWrite, outExecute);
        return;
    }
    // A value that is not exactly one class, such as kOwner | kGroup, reports no rights at all
    // rather than throwing.
    if (inClass != kOwner && inClass != kGroup && inClass != kOther) {
        Store(outRead, false);
        Store(outWrite, false);
        Store(outExecute, false);
        return;
    }
    int mode = CocoaGetPermissions(inPath, false, nullptr, nullptr, nullptr);
    // Keeps the class's three bits: 4 is read, 2 is write and 1 is execute.
    int bits = (mode >> ClassShift(inClass)) & 7;
    Store(outRead, (bits & 4) != 0);
    Store(outWrite, (bits & 2) != 0);
    Store(outExecute, (bits & 1) != 0);
}

void PMacFileSystemImp::SetPermissions(const GPathName& inPath, int32 inClasses, bool inRead, bool inWrite,
                                       bool inExecute)
{
    GExceptionContextGuard context(inPath);
    GPathName resolved;
    ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    SetPermissionsUnresolved(resolved, inClasses, inRead, inWrite, inExecute);
}

void PMacFileSystemImp::SetPermissionsUnresolved(const GPathName& inPath, int32 inClasses, bool inRead,
                                                 bool inWrite, bool inExecute)
{
    GExceptionContextGuard context(inPath);
    // kCaller is replaced by the one class the process falls into for this item, so the triple
    // lands on the owner, group or other bits.
    if ((inClasses & kCaller) != 0) {
        struct stat status = StatOrThrow(UsableText(inPath));
        inClasses = ResolveCallerClass(inClasses, status.st_uid, status.st_gid);
    }
    int mode = CocoaGetPermissions(inPath, false, nullptr, nullptr, nullptr) & 0xFFFF;
    // Example: read and execute with kOwner | kOther gives triple 5, mask 0707 and value 0505.
    // Mode 0644 then becomes (0644 & ~0707) | 0505, which is 0545. Bits outside the selected
    // classes are kept, setuid, setgid and sticky included.
    int triple = (inRead ? 4 : 0) + (inWrite ? 2 : 0) + (inExecute ? 1 : 0);
    int mask = 0;
    int value = 0;
    for (int32 one : {kOwner, kGroup, kOther}) {
        if ((inClasses & one) != 0) {
            mask |= 7 << ClassShift(one);
            value |= triple << ClassShift(one);
        }
    }
    CocoaSetPermissions(inPath, int16((mode & ~mask) | (value & mask)));
}

// Checks in Unix order: owner wins over group, and group (effective or supplementary) wins over
// other, so an owner who is also in the group gets kOwner. Only the kCaller bit is replaced; all
// other bits pass through.
int32 PMacFileSystemImp::ResolveCallerClass(int32 inClasses, uint32 inOwner, uint32 inGroup)
{
    if ((inClasses & kCaller) == 0)
        return inClasses;
    inClasses &= ~kCaller;
    if (::geteuid() == inOwner)
        return inClasses | kOwner;
    if (::getegid() == inGroup || InSupplementaryGroups(inGroup))
        return inClasses | kGroup;
    return inClasses | kOther;
}

// Each path resolves under its own context, so a failure names the path that could not be
// resolved.
void PMacFileSystemImp::CopyPermissions(const GPathName& inSource, const GPathName& inDestination)
{
    GPathName source;
    GPathName destination;
    {
        GExceptionContextGuard context(inSource);
        ThrowOSError(CocoaResolveAliases(inSource, source, nullptr));
    }
    {
        GExceptionContextGuard context(inDestination);
        ThrowOSError(CocoaResolveAliases(inDestination, destination, nullptr));
    }
    CopyPermissionsUnresolved(source, destination);
}

void PMacFileSystemImp::CopyPermissionsUnresolved(const GPathName& inSource, const GPathName& inDestination)
{
    GExceptionContextGuard context(GErrorID::kCopyingPermissions, inSource, inDestination);
    // Copies all twelve permission bits, setuid, setgid and sticky included, not just the nine rwx
    // bits.
    CocoaSetPermissions(inDestination, CocoaGetPermissions(inSource, false, nullptr, nullptr, nullptr));
}

void PMacFileSystemImp::SetWritable(const GPathName& inPath, bool inWritable)
{
    GExceptionContextGuard context(inPath);
    bool read = false;
    bool write = false;
    bool execute = false;
    // Making writable: the lock is cleared first. Then, if the process still cannot write, the
    // owner is granted write, keeping the read and execute flags the caller test reported.
    if (inWritable) {
        if (GetLockStatus(inPath) == kLockedFlag)
            SetLocked(inPath, false);
        GetPermissions(inPath, kCaller, &read, &write, &execute);
        if (!write)
            SetPermissions(inPath, kOwner, read, true, execute);
        return;
    }
    // Making read-only: only when the process can write is the lock cleared and the caller class's
    // write bit removed. Afterwards the lock is set unless it is already reported as locked.
    GetPermissions(inPath, kCaller, &read, &write, &execute);
    if (write) {
        SetLocked(inPath, false);
        SetPermissions(inPath, kCaller, read, false, execute);
    }
    if (GetLockStatus(inPath) != kLockedFlag)
        SetLocked(inPath, true);
}

int16 PMacFileSystemImp::CocoaGetPermissions(const GPathName& inPath, bool inAskAccess, bool* outRead,
                                             bool* outWrite, bool* outExecute)
{
    std::string text = UsableText(inPath);
    // With inAskAccess, only the non-null flags are filled by access tests and the result is -1,
    // not a mode. Without it, the flags are left untouched.
    if (inAskAccess) {
        if (outRead != nullptr)
            *outRead = HasAccess(text, R_OK);
        if (outWrite != nullptr)
            *outWrite = HasAccess(text, W_OK);
        if (outExecute != nullptr)
            *outExecute = HasAccess(text, X_OK);
        return -1;
    }
    struct stat status;
    if (!Stat(text, status))
        ThrowSystemError(errno);
    // Masked to 07777, the value is at most 4095, so it fits in int16 without turning negative.
    return int16(status.st_mode & 07777);
}

void PMacFileSystemImp::CocoaSetPermissions(const GPathName& inPath, int16 inMode)
{
    // Going through uint16 keeps a negative int16 from spreading sign bits; -1 becomes 0xFFFF,
    // then 07777 after masking.
    if (::chmod(UsableText(inPath).c_str(), mode_t(uint16(inMode)) & 07777) != 0)
        ThrowSystemError(errno);
}

void PMacFileSystemImp::GetOwner(const GPathName& inPath, int32& outUserID, int32& outGroupID)
{
    GExceptionContextGuard context(inPath);
    GPathName resolved;
    ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    struct stat status;
    if (!Stat(UsableText(resolved), status))
        ThrowSystemError(errno);
    outUserID = int32(status.st_uid);
    outGroupID = int32(status.st_gid);
}

void PMacFileSystemImp::SetOwner(const GPathName& inPath, int32 inUserID, int32 inGroupID)
{
    GExceptionContextGuard context(inPath);
    GPathName resolved;
    ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    // An id of -1 converts to (uid_t)-1 or (gid_t)-1, which chown takes as leaving that id
    // unchanged.
    if (::chown(UsableText(resolved).c_str(), uid_t(inUserID), gid_t(inGroupID)) != 0)
        ThrowSystemError(errno);
}

bool PMacFileSystemImp::IsOwnedByCurrentUser(const GPathName& inPath)
{
    GPathName resolved;
    {
        GExceptionContextGuard context(inPath);
        ThrowOSError(CocoaResolveAliases(inPath, resolved, nullptr));
    }
    return IsOwnedByCurrentUserUnresolved(resolved);
}

bool PMacFileSystemImp::IsOwnedByCurrentUserUnresolved(const GPathName& inPath)
{
    struct stat status = StatOrThrow(UsableText(inPath));
    // Equals kOwner only when the effective user id matches the file's owner, since the other
    // outcomes are kGroup or kOther.
    return ResolveCallerClass(kCaller, status.st_uid, status.st_gid) == kOwner;
}

/*
 * Declares PMacFileSystemImp, a class with only static members that perform file-system operations
 * on paths, grouped by area. It also declares PMacAutoreleasePool, a scope object whose
 * constructor and destructor do nothing. Many operations come in pairs: the plain one resolves
 * aliases and then calls its Unresolved counterpart, which works on the path as it stands, as the
 * permission and ownership code shows. Members prefixed Cocoa are the lower steps. Several of them
 * return an int16 result code from the first enum, which callers hand to ThrowOSError or compare
 * with kNoErr.
 */
#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

#include <string>

// These are only declared, since the class takes them by reference or pointer and the header need
// not include them.
class GDateTime;
class GFileKind;
class GPathName;
struct PMacFolderEntry;

// Scoped platform object pool. Linux has no autorelease pools: nothing to drain.
class PMacAutoreleasePool {
public:
    PMacAutoreleasePool() {}
    ~PMacAutoreleasePool() {}
    // Copying is deleted so each pool stays bound to the single scope that created it.
    PMacAutoreleasePool(const PMacAutoreleasePool&) = delete;
    PMacAutoreleasePool& operator=(const PMacAutoreleasePool&) = delete;
};

// The file-system layer beneath GFileSystem: static operations on absolute paths.
// Finder aliases are symbolic links; the locked flag and creator and type codes
// live in user extended attributes where the file system has them.
class PMacFileSystemImp {
public:
    // Classic file-manager result codes used between the steps.
    enum : int16 {
        // Zero means success and every failure code is negative; callers of the int16-returning
        // members test against kNoErr.
        kNoErr = 0,
        kIOErr = -36,
        kBadNameErr = -37,
        kNotFoundErr = -43,
        kDuplicateErr = -48,
        kBadMoveErr = -122,
        kAccessDeniedErr = -5000
    };

    // Permission classes.
    enum : int32 { kOwner = 1, kGroup = 2, kOther = 4, kCaller = 8 };
    // Lock status.
    enum : int32 { kNotLocked = 1, kLockedFlag = 2, kReadOnlyVolume = 4 };

    // Errors.
    static void ThrowOSError(int16 inCode);
    static int32 OSErrorToMessageID(int16 inCode);
    static int16 ErrnoToOSError(int inErrno);
    // A failed system call (errno) as GCustomException 40275 with the system's text.
    [[noreturn]] static void ThrowSystemError(int inErrno);
    static void CodeToBytes(int32 inCode, int32& outCode);

    // Refuses an empty or relative path with GSimpleException 40068.
    static void CheckPath(const GPathName& inPath);

    // The path's text for system calls (UTF-8) and back. A text that is no UTF-8 is refused with
    // GCustomException 40004 (kBadName) naming its bytes, escaped: it cannot become a path whole.
    static std::string ToSystemText(const GPathName& inPath);
    // The folder listing uses this to turn each joined entry text back into the path stored in
    // PMacFolderEntry.
    static GPathName FromSystemText(const std::string& inText);

    // Aliases.
    static int16 CocoaResolveAliases(const GPathName& inPath, GPathName& outResolved, bool* outWasAlias);
    // CocoaResolveAliases returns one of the result codes. The permission and ownership code
    // raises it through ThrowOSError, and the iterator compares it with kNoErr; all of these
    // callers pass nullptr for outWasAlias. The iterator calls ResolveAliases and ignores its
    // result.
    static bool ResolveAliases(const GPathName& inPath, GPathName& outResolved);
    static bool TryResolveAliases(const GPathName& inPath, GPathName& outResolved);
    static int16 GetAliasResolutionCode(const GPathName& inPath, GPathName& outResolved, bool* outWasAlias);
    static bool ResolveAliasesQuiet(const GPathName& inPath, GPathName& outResolved);
    static bool IsAlias(const GPathName& inPath);
    static bool CocoaIsAliasFile(const GPathName& inPath);

    // Existence and kind.
    static bool IsFolder(const GPathName& inPath);
    // The iterator calls IsFolder on the folder it opens before resolving it, and again on each
    // resolved alias target and each folder it descends into.
    static bool IsFile(const GPathName& inPath);
    static bool CocoaIsFolder(const GPathName& inPath);
    static int16 CocoaIsDirectory(const GPathName& inPath, bool* outIsDirectory);

    // Hidden flag.
    static bool IsHidden(const GPathName& inPath);
    // For a followed alias, the iterator asks IsHidden of the resolved target. For listed entries
    // it uses CocoaListFolder's leading-dot rule instead.
    static void SetHidden(const GPathName& inPath, bool inHidden);

    // Permissions.
    static void GetPermissions(const GPathName& inPath, int32 inClass, bool* outRead, bool* outWrite,
                               bool* outExecute);
    // inClass must be exactly one of kOwner, kGroup, kOther or kCaller; any other value,
    // combinations included, reports all three flags as false. Each out pointer may be null.
    static void GetPermissionsUnresolved(const GPathName& inPath, int32 inClass, bool* outRead,
                                         bool* outWrite, bool* outExecute);
    // inClasses here is a mask: every class bit set receives the same read, write and execute
    // triple. kCaller is first turned into the class the process falls into.
    static void SetPermissions(const GPathName& inPath, int32 inClasses, bool inRead, bool inWrite,
                               bool inExecute);
    // Rewrites only the rwx bits of the selected classes and keeps the rest of the mode.
    static void SetPermissionsUnresolved(const GPathName& inPath, int32 inClasses, bool inRead, bool inWrite,
                                         bool inExecute);
    // Replaces the kCaller bit by kOwner, kGroup or kOther, comparing the effective ids with
    // inOwner and inGroup; a mask without kCaller returns as given. Example: kCaller | kOther for
    // a process owning the item gives kOwner | kOther.
    static int32 ResolveCallerClass(int32 inClasses, uint32 inOwner, uint32 inGroup);
    static void CopyPermissions(const GPathName& inSource, const GPathName& inDestination);
    // Copies the source's full 07777 mode onto the destination, under a context naming both paths.
    static void CopyPermissionsUnresolved(const GPathName& inSource, const GPathName& inDestination);
    // Combines the lock flag with the caller's write permission: making an item writable clears a
    // set lock, and making it read-only sets the lock.
    static void SetWritable(const GPathName& inPath, bool inWritable);
    // With inAskAccess, the flags come from access tests and the result is -1. Without it, the
    // flags are ignored and the result is st_mode & 07777.
    static int16 CocoaGetPermissions(const GPathName& inPath, bool inAskAccess, bool* outRead, bool* outWrite,
                                     bool* outExecute);
    // Only the low twelve bits of inMode are applied.
    static void CocoaSetPermissions(const GPathName& inPath, int16 inMode);

    // Owner and group.
    static void GetOwner(const GPathName& inPath, int32& outUserID, int32& outGroupID);
    // Either id given as -1 is left unchanged, by chown's rule.
    static void SetOwner(const GPathName& inPath, int32 inUserID, int32 inGroupID);
    // Decided by the effective user id against the owner of the item, after its aliases are
    // resolved.
    static bool IsOwnedByCurrentUser(const GPathName& inPath);
    static bool IsOwnedByCurrentUserUnresolved(const GPathName& inPath);

    // Locked flag and lock status.
    static int32 GetLockStatus(const GPathName& inPath);
    static int32 GetLockStatusUnresolved(const GPathName& inPath);
    // SetWritable unlocks before it changes the mode, and locks last when making an item
    // read-only. It compares GetLockStatus with kLockedFlag alone, so only that status counts as
    // locked there.
    static void SetLocked(const GPathName& inPath, bool inLocked);
    static void SetLockedUnresolved(const GPathName& inPath, bool inLocked);
    static bool IsLocked(const GPathName& inPath);
    // The same for a path whose last element is no alias: nothing on it is resolved.
    static bool IsLockedUnresolved(const GPathName& inPath);
    static bool CocoaIsUserImmutable(const GPathName& inPath);
    static void CocoaSetUserImmutable(const GPathName& inPath, bool inLocked);
    static bool IsOnReadOnlyVolume(const GPathName& inPath);
    // Whether the file system under the path keeps user extended attributes.
    static bool HasUserAttributes(const GPathName& inPath);

    // Dates.
    static void GetCreationDate(const GPathName& inPath, GDateTime& outDate);
    static void GetModificationDate(const GPathName& inPath, GDateTime& outDate);
    static void SetCreationDate(const GPathName& inPath, const GDateTime& inDate);
    static void SetModificationDate(const GPathName& inPath, const GDateTime& inDate);
    static void CocoaGetDate(int32 inWhich, const GPathName& inPath, GDateTime& outDate);
    static void CocoaSetDate(int32 inWhich, const GPathName& inPath, const GDateTime& inDate);

    // Codes, kinds, busy test, label and icon.
    static void CocoaGetCodes(const GPathName& inPath, uint32& outCreator, uint32& outType);
    static void CocoaSetCodes(const GPathName& inPath, uint32 inCreator, uint32 inType);
    static void SetCreatorAndType(const GPathName& inPath, uint32 inCreator, uint32 inType);
    static GFileKind* GetFileKind(const GPathName& inPath);
    static bool IsBusy(const GPathName& inPath);
    static bool HasBusyCodes(const GPathName& inPath);
    static void CopyLabelAndIcon(const GPathName& inSource, const GPathName& inDestination);

    // Creating.
    static bool CreateFile(const GPathName& inPath);
    static bool CreateFolder(const GPathName& inPath);
    static bool EnsureParentFolder(const GPathName& inPath);
    static bool CreateFileOfKind(GPathName& ioPath, const GFileKind* inKind, bool inAddExtension);
    static void SetKindExtension(GPathName& ioPath, const GFileKind& inKind);
    static int16 CocoaCreateFile(const GPathName& inPath);
    static int16 CocoaCreateFolder(const GPathName& inPath);

    // Deleting and the Trash.
    static bool DeleteFile(const GPathName& inPath);
    static bool DeleteFileItem(const GPathName& inPath);
    static bool DeleteFolder(const GPathName& inPath);
    static int16 CocoaDeleteItem(const GPathName& inPath, int32 inKind);
    static bool UnlinkFile(const GPathName& inPath, GPathName& outDeletedPath);
    static void MoveFileToTrash(const GPathName& inPath);
    static void MoveFolderToTrash(const GPathName& inPath);
    static void MoveToTrash(const GPathName& inPath);
    static void CocoaTrashItem(const GPathName& inPath, GPathName& outResultingPath);

    // Renaming and kinds.
    static void RenameFile(GPathName& ioPath, const GString& inNewName, const GFileKind* inKind,
                           bool inAddExtension);
    static void RenameFolder(GPathName& ioPath, const GString& inNewName);
    static void CocoaMoveItem(const GPathName& inSource, const GPathName& inDestination);
    static void SetFileKind(GPathName& ioPath, const GFileKind& inKind, bool inChangeExtension);

    // Moving.
    static void MoveFile(const GPathName& inFile, const GPathName& inDestinationFolder, GPathName& outNewPath,
                         bool inReplace);
    static void MoveFile(const GPathName& inFile, const GPathName& inDestinationFolder, bool inReplace);
    static void MoveFolder(const GPathName& inFolder, const GPathName& inDestinationFolder,
                           GPathName& outNewPath, bool inReplace);
    static int16 CocoaMoveFile(const GPathName& inSource, const GPathName& inDestination);
    static bool CocoaMoveFolder(const GPathName& inSource, const GPathName& inDestination);

    // Copying.
    static void CopyFileInto(const GPathName& inFile, const GPathName& inDestinationFolder,
                             GPathName& outNewPath, bool inReplace, bool inResolveSource);
    static void CopyFile(const GPathName& inFile, const GPathName& inDestinationFolder, GPathName& outNewPath,
                         bool inReplace);
    static void CopyFileToPath(const GPathName& inSource, const GPathName& inDestination, bool inReplace,
                               bool inFollowAliases);
    static void CocoaCopyItem(const GPathName& inSource, const GPathName& inDestination);

    // Links, aliases, replacement and comparison.
    static GPathName GetLinkTarget(const GPathName& inPath);
    static int16 CocoaGetAliasTarget(const GPathName& inPath, GPathName& outTarget);
    static void ReadSymbolicLink(const GPathName& inPath, GPathName& outTarget);
    static void CreateAlias(const GPathName& inAliasPath, const GPathName& inTargetPath);
    static int16 CocoaWriteAlias(const GPathName& inAliasPath, const GPathName& inTargetPath);
    static void CreateSymbolicLink(const GPathName& inLinkPath, const GPathName& inTargetPath);
    static bool ReplaceFile(const GPathName& inTarget, const GPathName& inReplacement);
    static bool CocoaReplaceItem(const std::string& inTarget, const std::string& inReplacement);
    static bool IsSameFile(const GPathName& inPath1, const GPathName& inPath2, bool inByResourceIdentifier);
    static bool CocoaIsSameResource(const GPathName& inPath1, const GPathName& inPath2);

    // Folder listing.
    static bool CocoaListFolder(GTable<PMacFolderEntry>& outEntries, const GPathName& inFolder);

    // Folder trees; the delete and recurse masks are GFolderItemMask flags.
    static void CopyFolder(const GPathName& inSource, const GPathName& inDestinationParent,
                           GPathName& outDestination, bool inMerge);
    static void CopyFolderContents(const GPathName& inSource, const GPathName& inDestination, bool inReplace);
    static void CopyDates(const GPathName& inSource, const GPathName& inDestination);
    static void CopyFolderDates(const GPathName& inSource, const GPathName& inDestination);
    static void CopyFolderPermissions(const GPathName& inSource, const GPathName& inDestination);
    static bool DeleteFolderItems(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask);
    static bool DeleteFolderRecursive(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask);

    // Volumes.
    static int32 GetVolumeKind(const GPathName& inPath, bool inResolveAliases);
    static bool CocoaIsVolumeLocal(const GPathName& inPath);
    static bool CocoaIsVolumeInternal(const GPathName& inPath);
    static bool CocoaIsVolumeRemovable(const GPathName& inPath);
    static bool IsOnSameVolume(const GPathName& inPath1, const GPathName& inPath2);
    static bool CocoaIsSameVolume(const GPathName& inPath1, const GPathName& inPath2);
    static bool IsVolumeMounted(const GString& inVolumeName);
    static bool CocoaFindMountedVolume(const GString& inVolumeName, GString& outMountPath);
    static bool CocoaGetVolumeName(const GPathName& inPath, GString& outVolumeName);
    static GString GetVolumeRemountURL(const GPathName& inPath);
    static void CocoaGetVolumeRemountURL(GString& outURL, const GPathName& inPath);
    static GTable<GString> ListVolumeRemountURLs();
    static void CocoaListVolumeRemountURLs(GTable<GString>& outURLs);

    // Bundles, packages and frameworks.
    static bool IsBundle(const GPathName& inPath);
    static bool CocoaIsPackage(const GPathName& inPath);
    static bool IsFramework(const GPathName& inPath);
    static void FindPackageRoot(const GPathName& inPath, GPathName& outRoot);
    static void FindFrameworkRoot(const GPathName& inPath, GPathName& outRoot);
    static void GetBundleVersion(const GPathName& inBundlePath, int32& outMajor, int32& outMinor);
    static bool CocoaGetBundleShortVersion(const GPathName& inPath, int32& outMajor, int32& outMinor);
    static void GetBundleExecutablePath(const GPathName& inBundlePath, GPathName& outPath);
    static void GetApplicationPath(GPathName& outPath);
    static void GetModulePath(GPathName& outPath);
    static void GetResourcesFolder(GPathName& outPath);
    static void GetProcessExecutablePath(GPathName& outPath);

    // Folders.
    static void GetCurrentFolder(GPathName& outPath);
    static void GetTempFolder(GPathName& outPath);
    static void GetDebugFolder(GPathName& outPath);
    static void CocoaGetSpecialFolder(int32 inDomain, int32 inKind, GPathName& outPath, bool inCreate);
    static void GetSpecialFolderPath(int32 inDomain, int32 inKind, GPathName& outPath);
    static void GetUserHomeFolder(GPathName& outPath);
    static void GetUserDocumentsFolder(GPathName& outPath);
    static void GetApplicationsFolder(GPathName& outPath);
    static void GetLocalPreferencesFolder(GPathName& outPath);
    static void GetUserPreferencesFolder(GPathName& outPath);
    static void GetUserApplicationSupportFolder(GPathName& outPath);
    static void GetLocalApplicationSupportFolder(GPathName& outPath);
    static void GetSystemFolder(GPathName& outPath);
    static void GetSystemFolderAlt(GPathName& outPath);
    static void GetLocalTemporaryFolder(GPathName& outPath);
    static void GetUserDesktopFolder(GPathName& outPath);
    static void GetUserTrashFolder(GPathName& outPath);
    static void SetOptionFlag(bool inFlag);
};

#pragma once

#include "foundation/core/GFolderItemMask.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

class GDateTime;
class GFileKind;
class GPathName;

// Static file and folder operations on absolute paths. Every validating
// operation refuses an empty or relative path with GSimpleException 40068 before
// anything else; the quiet variants return false instead of throwing.
class GFileSystem {
public:
    static void CheckPath(const GPathName& inPath);

    static bool IsFolder(const GPathName& inPath);
    static bool IsFile(const GPathName& inPath);
    static bool CreateFileOfKind(GPathName& ioPath, const GFileKind* inKind, bool inAddExtension);
    static bool CreateFile(const GPathName& inPath);
    static bool CreateFolder(const GPathName& inPath);
    static void MoveFile(const GPathName& inFile, const GPathName& inDestinationFolder, GPathName& outNewPath,
                         bool inReplace);
    static void MoveFile(const GPathName& inFile, const GPathName& inDestinationFolder, bool inReplace);
    static void MoveFolder(const GPathName& inFolder, const GPathName& inDestinationFolder,
                           GPathName& outNewPath, bool inReplace);
    static bool DeleteFile(const GPathName& inPath);
    static bool DeleteFolder(const GPathName& inPath);
    static void MoveFileToTrash(const GPathName& inPath);
    static void MoveFolderToTrash(const GPathName& inPath);
    static void RenameFile(GPathName& ioPath, const GString& inNewName, const GFileKind* inKind,
                           bool inAddExtension);
    static void RenameFolder(GPathName& ioPath, const GString& inNewName);
    static void GetCreationDate(const GPathName& inPath, GDateTime& outDate);
    static void GetModificationDate(const GPathName& inPath, GDateTime& outDate);
    static void SetCreationDate(const GPathName& inPath, const GDateTime& inDate);
    static void SetModificationDate(const GPathName& inPath, const GDateTime& inDate);
    static void CopyPermissions(const GPathName& inSource, const GPathName& inDestination);
    static void CopyPermissionsUnresolved(const GPathName& inSource, const GPathName& inDestination);
    static bool IsHidden(const GPathName& inPath);
    static bool IsAlias(const GPathName& inPath);
    static void SetHidden(const GPathName& inPath, bool inHidden);
    static bool ResolveAliases(const GPathName& inPath, GPathName& outResolved);
    static bool TryResolveAliases(const GPathName& inPath, GPathName& outResolved);
    static GPathName CreateAlias(const GPathName& inAliasPath, const GPathName& inTargetPath);
    static void SetWritable(const GPathName& inPath, bool inWritable);
    static bool IsWritable(const GPathName& inPath);
    static void GetPermissions(const GPathName& inPath, int32 inWho, bool* outRead, bool* outWrite,
                               bool* outExecute);
    static void GetPermissionsUnresolved(const GPathName& inPath, int32 inWho, bool* outRead, bool* outWrite,
                                         bool* outExecute);
    static void SetPermissions(const GPathName& inPath, int32 inWho, bool inRead, bool inWrite,
                               bool inExecute);
    static void SetPermissionsUnresolved(const GPathName& inPath, int32 inWho, bool inRead, bool inWrite,
                                         bool inExecute);
    static void GetOwner(const GPathName& inPath, int32& outUserID, int32& outGroupID);
    static void SetOwner(const GPathName& inPath, int32 inUserID, int32 inGroupID);
    static bool IsBundle(const GPathName& inPath);
    static bool IsFramework(const GPathName& inPath);
    static void FindPackageRoot(const GPathName& inPath, GPathName& outRoot);
    static void FindFrameworkRoot(const GPathName& inPath, GPathName& outRoot);
    static bool ReplaceFile(const GPathName& inTarget, const GPathName& inReplacement);
    static void CopyFile(const GPathName& inFile, const GPathName& inDestinationFolder, GPathName& outNewPath,
                         bool inReplace);
    static void CopyFileToPath(const GPathName& inSource, const GPathName& inDestination, bool inReplace,
                               bool inFollowAliases);
    static int32 GetLockStatus(const GPathName& inPath);
    static int32 GetLockStatusUnresolved(const GPathName& inPath);
    static void SetLocked(const GPathName& inPath, bool inLocked);
    static void SetLockedUnresolved(const GPathName& inPath, bool inLocked);
    static bool IsLocked(const GPathName& inPath);
    static bool IsLockedUnresolved(const GPathName& inPath);
    static bool IsBusy(const GPathName& inPath);
    static bool IsOwnedByCurrentUser(const GPathName& inPath);
    static bool IsOwnedByCurrentUserUnresolved(const GPathName& inPath);
    static int32 GetVolumeKind(const GPathName& inPath, bool inResolveAliases);
    static bool IsOnSameVolume(const GPathName& inPath1, const GPathName& inPath2);
    static GPathName GetBundleExecutablePath(const GPathName& inBundlePath);
    static void GetBundleVersion(const GPathName& inBundlePath, int32& outMajor, int32& outMinor);
    static GFileKind* GetFileKind(const GPathName& inPath);
    static void SetFileKind(GPathName& ioPath, const GFileKind& inKind, bool inChangeExtension);

    // Without a path check.
    static bool IsVolumeMounted(const GString& inVolumeName);
    static bool IsSameFile(const GPathName& inPath1, const GPathName& inPath2, bool inByResourceIdentifier);

    // Quiet variants.
    static bool FolderExists(const GPathName& inPath);
    static bool FileExists(const GPathName& inPath);
    static bool TryDeleteFile(const GPathName& inPath);
    static bool TryMoveFileToTrash(const GPathName& inPath);
    static bool TryDeleteFolderRecursive(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask);
    static bool TryDeleteFolderContents(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask);

    // Masks (GFolderItemMask): delete 1 files, 2 folders, 4 aliases, 8 hidden items too
    // (-1 all); recurse 2 folders, 4 folder aliases, 8 hidden folders too.
    static bool DeleteFolderItems(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask);
    static bool DeleteFolderContents(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask);
    static bool DeleteFolderRecursive(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask);
    static void CopyFolder(const GPathName& inSource, const GPathName& inDestinationParent,
                           GPathName& outDestination, bool inMerge);
    static void CopyFolderContents(const GPathName& inSource, const GPathName& inDestination, bool inReplace);
    static void CopyDates(const GPathName& inSource, const GPathName& inDestination);
    static void CopyFolderDates(const GPathName& inSource, const GPathName& inDestination);
    static void CopyFolderPermissions(const GPathName& inSource, const GPathName& inDestination);
    static void CreateUniqueFile(const GPathName& inTemplate, GPathName& outPath, const GFileKind* inKind,
                                 bool inAddExtension);
    static void CreateUniqueFolder(const GPathName& inTemplate, GPathName& outPath);

    // Special folders, cached by kind.
    static GPathName GetSpecialFolder(int32 inKind);
    static void SetSpecialFolder(int32 inKind, const GPathName& inPath);
    static void ForgetSpecialFolder(int32 inKind);
    static void ReleaseSpecialFolders();

    // Uncached folder queries.
    static void GetSystemFolder(GPathName& outPath);
    static void GetSystemFolderAlt(GPathName& outPath);
    static void GetTempFolder(GPathName& outPath);
    static void GetLocalPreferencesFolder(GPathName& outPath);
    static void GetUserPreferencesFolder(GPathName& outPath);
    static void GetResourcesFolder(GPathName& outPath);
    static void GetApplicationPath(GPathName& outPath);
    static void GetModulePath(GPathName& outPath);
    static void GetCurrentFolder(GPathName& outPath);
    static void GetDebugFolder(GPathName& outPath);
    static void GetUserTrashFolder(GPathName& outPath);
    static void GetUserHomeFolder(GPathName& outPath);
    static void GetUserDocumentsFolder(GPathName& outPath);
    static void GetApplicationsFolder(GPathName& outPath);
    static void GetUserDesktopFolder(GPathName& outPath);
    static void GetLocalApplicationSupportFolder(GPathName& outPath);

private:
    enum class UniqueMode { kFile, kFolder };
    static void CreateUniqueItem(const GPathName& inTemplate, UniqueMode inMode, GPathName& outPath,
                                 const GFileKind* inKind, bool inAddExtension);
    static GPathName BuildSpecialFolder(int32 inKind);
};

#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/services/GFileSystem.h"

// Operations on one file or folder: each checks its paths and hands the work to the platform layer.

bool GFileSystem::IsFolder(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsFolder(inPath);
}

bool GFileSystem::IsFile(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsFile(inPath);
}

bool GFileSystem::CreateFileOfKind(GPathName& ioPath, const GFileKind* inKind, bool inAddExtension)
{
    CheckPath(ioPath);
    return PMacFileSystemImp::CreateFileOfKind(ioPath, inKind, inAddExtension);
}

bool GFileSystem::CreateFile(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::CreateFile(inPath);
}

bool GFileSystem::CreateFolder(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::CreateFolder(inPath);
}

void GFileSystem::MoveFile(const GPathName& inFile, const GPathName& inDestinationFolder,
                           GPathName& outNewPath, bool inReplace)
{
    CheckPath(inFile);
    CheckPath(inDestinationFolder);
    PMacFileSystemImp::MoveFile(inFile, inDestinationFolder, outNewPath, inReplace);
}

void GFileSystem::MoveFile(const GPathName& inFile, const GPathName& inDestinationFolder, bool inReplace)
{
    CheckPath(inFile);
    CheckPath(inDestinationFolder);
    PMacFileSystemImp::MoveFile(inFile, inDestinationFolder, inReplace);
}

void GFileSystem::MoveFolder(const GPathName& inFolder, const GPathName& inDestinationFolder,
                             GPathName& outNewPath, bool inReplace)
{
    CheckPath(inFolder);
    CheckPath(inDestinationFolder);
    PMacFileSystemImp::MoveFolder(inFolder, inDestinationFolder, outNewPath, inReplace);
}

bool GFileSystem::DeleteFile(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::DeleteFile(inPath);
}

bool GFileSystem::DeleteFolder(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::DeleteFolder(inPath);
}

void GFileSystem::MoveFileToTrash(const GPathName& inPath)
{
    CheckPath(inPath);
    PMacFileSystemImp::MoveFileToTrash(inPath);
}

void GFileSystem::MoveFolderToTrash(const GPathName& inPath)
{
    CheckPath(inPath);
    PMacFileSystemImp::MoveFolderToTrash(inPath);
}

void GFileSystem::RenameFile(GPathName& ioPath, const GString& inNewName, const GFileKind* inKind,
                             bool inAddExtension)
{
    CheckPath(ioPath);
    PMacFileSystemImp::RenameFile(ioPath, inNewName, inKind, inAddExtension);
}

void GFileSystem::RenameFolder(GPathName& ioPath, const GString& inNewName)
{
    CheckPath(ioPath);
    PMacFileSystemImp::RenameFolder(ioPath, inNewName);
}

void GFileSystem::GetCreationDate(const GPathName& inPath, GDateTime& outDate)
{
    CheckPath(inPath);
    PMacFileSystemImp::GetCreationDate(inPath, outDate);
}

void GFileSystem::GetModificationDate(const GPathName& inPath, GDateTime& outDate)
{
    CheckPath(inPath);
    PMacFileSystemImp::GetModificationDate(inPath, outDate);
}

void GFileSystem::SetCreationDate(const GPathName& inPath, const GDateTime& inDate)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetCreationDate(inPath, inDate);
}

void GFileSystem::SetModificationDate(const GPathName& inPath, const GDateTime& inDate)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetModificationDate(inPath, inDate);
}

void GFileSystem::CopyPermissions(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacFileSystemImp::CopyPermissions(inSource, inDestination);
}

void GFileSystem::CopyPermissionsUnresolved(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacFileSystemImp::CopyPermissionsUnresolved(inSource, inDestination);
}

bool GFileSystem::IsHidden(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsHidden(inPath);
}

bool GFileSystem::IsAlias(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsAlias(inPath);
}

void GFileSystem::SetHidden(const GPathName& inPath, bool inHidden)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetHidden(inPath, inHidden);
}

bool GFileSystem::ResolveAliases(const GPathName& inPath, GPathName& outResolved)
{
    CheckPath(inPath);
    return PMacFileSystemImp::ResolveAliases(inPath, outResolved);
}

bool GFileSystem::TryResolveAliases(const GPathName& inPath, GPathName& outResolved)
{
    CheckPath(inPath);
    return PMacFileSystemImp::TryResolveAliases(inPath, outResolved);
}

void GFileSystem::SetWritable(const GPathName& inPath, bool inWritable)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetWritable(inPath, inWritable);
}

void GFileSystem::GetPermissions(const GPathName& inPath, int32 inWho, bool* outRead, bool* outWrite,
                                 bool* outExecute)
{
    CheckPath(inPath);
    PMacFileSystemImp::GetPermissions(inPath, inWho, outRead, outWrite, outExecute);
}

void GFileSystem::GetPermissionsUnresolved(const GPathName& inPath, int32 inWho, bool* outRead,
                                           bool* outWrite, bool* outExecute)
{
    CheckPath(inPath);
    PMacFileSystemImp::GetPermissionsUnresolved(inPath, inWho, outRead, outWrite, outExecute);
}

void GFileSystem::SetPermissions(const GPathName& inPath, int32 inWho, bool inRead, bool inWrite,
                                 bool inExecute)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetPermissions(inPath, inWho, inRead, inWrite, inExecute);
}

void GFileSystem::SetPermissionsUnresolved(const GPathName& inPath, int32 inWho, bool inRead, bool inWrite,
                                           bool inExecute)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetPermissionsUnresolved(inPath, inWho, inRead, inWrite, inExecute);
}

void GFileSystem::GetOwner(const GPathName& inPath, int32& outUserID, int32& outGroupID)
{
    CheckPath(inPath);
    PMacFileSystemImp::GetOwner(inPath, outUserID, outGroupID);
}

void GFileSystem::SetOwner(const GPathName& inPath, int32 inUserID, int32 inGroupID)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetOwner(inPath, inUserID, inGroupID);
}

bool GFileSystem::IsBundle(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsBundle(inPath);
}

bool GFileSystem::IsFramework(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsFramework(inPath);
}

void GFileSystem::FindPackageRoot(const GPathName& inPath, GPathName& outRoot)
{
    CheckPath(inPath);
    PMacFileSystemImp::FindPackageRoot(inPath, outRoot);
}

void GFileSystem::FindFrameworkRoot(const GPathName& inPath, GPathName& outRoot)
{
    CheckPath(inPath);
    PMacFileSystemImp::FindFrameworkRoot(inPath, outRoot);
}

bool GFileSystem::ReplaceFile(const GPathName& inTarget, const GPathName& inReplacement)
{
    CheckPath(inTarget);
    CheckPath(inReplacement);
    return PMacFileSystemImp::ReplaceFile(inTarget, inReplacement);
}

void GFileSystem::CopyFile(const GPathName& inFile, const GPathName& inDestinationFolder,
                           GPathName& outNewPath, bool inReplace)
{
    CheckPath(inFile);
    CheckPath(inDestinationFolder);
    PMacFileSystemImp::CopyFile(inFile, inDestinationFolder, outNewPath, inReplace);
}

void GFileSystem::CopyFileToPath(const GPathName& inSource, const GPathName& inDestination, bool inReplace,
                                 bool inFollowAliases)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacFileSystemImp::CopyFileToPath(inSource, inDestination, inReplace, inFollowAliases);
}

int32 GFileSystem::GetLockStatus(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::GetLockStatus(inPath);
}

int32 GFileSystem::GetLockStatusUnresolved(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::GetLockStatusUnresolved(inPath);
}

void GFileSystem::SetLocked(const GPathName& inPath, bool inLocked)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetLocked(inPath, inLocked);
}

void GFileSystem::SetLockedUnresolved(const GPathName& inPath, bool inLocked)
{
    CheckPath(inPath);
    PMacFileSystemImp::SetLockedUnresolved(inPath, inLocked);
}

bool GFileSystem::IsLocked(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsLocked(inPath);
}

bool GFileSystem::IsLockedUnresolved(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsLockedUnresolved(inPath);
}

bool GFileSystem::IsBusy(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsBusy(inPath);
}

bool GFileSystem::IsOwnedByCurrentUser(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsOwnedByCurrentUser(inPath);
}

bool GFileSystem::IsOwnedByCurrentUserUnresolved(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::IsOwnedByCurrentUserUnresolved(inPath);
}

int32 GFileSystem::GetVolumeKind(const GPathName& inPath, bool inResolveAliases)
{
    CheckPath(inPath);
    return PMacFileSystemImp::GetVolumeKind(inPath, inResolveAliases);
}

bool GFileSystem::IsOnSameVolume(const GPathName& inPath1, const GPathName& inPath2)
{
    CheckPath(inPath1);
    CheckPath(inPath2);
    return PMacFileSystemImp::IsOnSameVolume(inPath1, inPath2);
}

void GFileSystem::GetBundleVersion(const GPathName& inBundlePath, int32& outMajor, int32& outMinor)
{
    CheckPath(inBundlePath);
    PMacFileSystemImp::GetBundleVersion(inBundlePath, outMajor, outMinor);
}

GFileKind* GFileSystem::GetFileKind(const GPathName& inPath)
{
    CheckPath(inPath);
    return PMacFileSystemImp::GetFileKind(inPath);
}

void GFileSystem::SetFileKind(GPathName& ioPath, const GFileKind& inKind, bool inChangeExtension)
{
    CheckPath(ioPath);
    PMacFileSystemImp::SetFileKind(ioPath, inKind, inChangeExtension);
}

#include "foundation/services/GFileSystem.h"

#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"

void GFileSystem::CheckPath(const GPathName& inPath)
{
    PMacFileSystemImp::CheckPath(inPath);
}

GPathName GFileSystem::CreateAlias(const GPathName& inAliasPath, const GPathName& inTargetPath)
{
    CheckPath(inAliasPath);
    CheckPath(inTargetPath);
    PMacFileSystemImp::CreateAlias(inAliasPath, inTargetPath);
    return inAliasPath;
}

bool GFileSystem::IsWritable(const GPathName& inPath)
{
    CheckPath(inPath);
    if (PMacFileSystemImp::GetLockStatus(inPath) == PMacFileSystemImp::kLockedFlag)
        return false;
    bool write = false;
    PMacFileSystemImp::GetPermissions(inPath, PMacFileSystemImp::kCaller, nullptr, &write, nullptr);
    return write;
}

GPathName GFileSystem::GetBundleExecutablePath(const GPathName& inBundlePath)
{
    CheckPath(inBundlePath);
    GPathName path;
    PMacFileSystemImp::GetBundleExecutablePath(inBundlePath, path);
    return path;
}

bool GFileSystem::IsVolumeMounted(const GString& inVolumeName)
{
    return PMacFileSystemImp::IsVolumeMounted(inVolumeName);
}

bool GFileSystem::IsSameFile(const GPathName& inPath1, const GPathName& inPath2, bool inByResourceIdentifier)
{
    return PMacFileSystemImp::IsSameFile(inPath1, inPath2, inByResourceIdentifier);
}

bool GFileSystem::FolderExists(const GPathName& inPath)
{
    if (inPath.IsRelative())
        return false;
    try {
        return PMacFileSystemImp::IsFolder(inPath);
    } catch (const GException&) {
        return false;
    }
}

bool GFileSystem::FileExists(const GPathName& inPath)
{
    if (inPath.IsRelative())
        return false;
    try {
        return PMacFileSystemImp::IsFile(inPath);
    } catch (const GException&) {
        return false;
    }
}

bool GFileSystem::TryDeleteFile(const GPathName& inPath)
{
    if (inPath.IsRelative())
        return false;
    try {
        DeleteFile(inPath);
        return true;
    } catch (const GException&) {
        return false;
    }
}

bool GFileSystem::TryMoveFileToTrash(const GPathName& inPath)
{
    if (inPath.IsRelative())
        return false;
    try {
        MoveFileToTrash(inPath);
        return true;
    } catch (const GException&) {
        return false;
    }
}

bool GFileSystem::TryDeleteFolderRecursive(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask)
{
    if (inFolder.IsRelative())
        return false;
    try {
        DeleteFolderRecursive(inFolder, inDeleteMask, inRecurseMask);
        return true;
    } catch (const GException&) {
        return false;
    }
}

bool GFileSystem::TryDeleteFolderContents(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask)
{
    if (inFolder.IsRelative())
        return false;
    try {
        DeleteFolderContents(inFolder, inDeleteMask, inRecurseMask);
        return true;
    } catch (const GException&) {
        return false;
    }
}

void GFileSystem::GetSystemFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetSystemFolder(outPath);
}
void GFileSystem::GetSystemFolderAlt(GPathName& outPath)
{
    PMacFileSystemImp::GetSystemFolderAlt(outPath);
}
void GFileSystem::GetTempFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetTempFolder(outPath);
}
void GFileSystem::GetLocalPreferencesFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetLocalPreferencesFolder(outPath);
}
void GFileSystem::GetUserPreferencesFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetUserPreferencesFolder(outPath);
}
void GFileSystem::GetResourcesFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetResourcesFolder(outPath);
}
void GFileSystem::GetApplicationPath(GPathName& outPath)
{
    PMacFileSystemImp::GetApplicationPath(outPath);
}
void GFileSystem::GetModulePath(GPathName& outPath)
{
    PMacFileSystemImp::GetModulePath(outPath);
}
void GFileSystem::GetCurrentFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetCurrentFolder(outPath);
}
void GFileSystem::GetDebugFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetDebugFolder(outPath);
}
void GFileSystem::GetUserTrashFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetUserTrashFolder(outPath);
}
void GFileSystem::GetUserHomeFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetUserHomeFolder(outPath);
}
void GFileSystem::GetUserDocumentsFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetUserDocumentsFolder(outPath);
}
void GFileSystem::GetApplicationsFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetApplicationsFolder(outPath);
}
void GFileSystem::GetUserDesktopFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetUserDesktopFolder(outPath);
}
void GFileSystem::GetLocalApplicationSupportFolder(GPathName& outPath)
{
    PMacFileSystemImp::GetLocalApplicationSupportFolder(outPath);
}

#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/services/GFileSystem.h"

// Operations on whole folder trees; the platform layer walks them.

void GFileSystem::CopyFolder(const GPathName& inSource, const GPathName& inDestinationParent,
                             GPathName& outDestination, bool inMerge)
{
    CheckPath(inSource);
    CheckPath(inDestinationParent);
    PMacFileSystemImp::CopyFolder(inSource, inDestinationParent, outDestination, inMerge);
}

void GFileSystem::CopyFolderContents(const GPathName& inSource, const GPathName& inDestination,
                                     bool inReplace)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacFileSystemImp::CopyFolderContents(inSource, inDestination, inReplace);
}

void GFileSystem::CopyDates(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacFileSystemImp::CopyDates(inSource, inDestination);
}

void GFileSystem::CopyFolderDates(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacFileSystemImp::CopyFolderDates(inSource, inDestination);
}

void GFileSystem::CopyFolderPermissions(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacFileSystemImp::CopyFolderPermissions(inSource, inDestination);
}

bool GFileSystem::DeleteFolderItems(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask)
{
    CheckPath(inFolder);
    return PMacFileSystemImp::DeleteFolderItems(inFolder, inDeleteMask, inRecurseMask);
}

bool GFileSystem::DeleteFolderContents(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask)
{
    CheckPath(inFolder);
    return PMacFileSystemImp::DeleteFolderItems(inFolder, inDeleteMask, inRecurseMask);
}

bool GFileSystem::DeleteFolderRecursive(const GPathName& inFolder, int32 inDeleteMask, int32 inRecurseMask)
{
    CheckPath(inFolder);
    return PMacFileSystemImp::DeleteFolderRecursive(inFolder, inDeleteMask, inRecurseMask);
}

#include "foundation/services/GFileSystemWalk.h"
#include "foundation/core/GException.h"

#include "foundation/core/GPathName.h"
#include "foundation/core/platform/PMacFileSystemImp.h"
#include "foundation/services/GFileSystemIterator.h"

#include <sys/stat.h>
#include <algorithm>

namespace GFileSystemWalk {

bool GetFolderID(const GPathName& inPath, FolderID& outID)
{
    struct stat status;
    if (::stat(PMacFileSystemImp::ToSystemText(inPath).c_str(), &status) != 0)
        return false;
    outID = FolderID(status.st_dev, status.st_ino);
    return true;
}

bool Chain::Contains(const GPathName& inFolder) const
{
    FolderID id;
    return GetFolderID(inFolder, id) && std::find(mFolders.begin(), mFolders.end(), id) != mFolders.end();
}

bool Chain::Enter(const GPathName& inFolder)
{
    FolderID id;
    if (!GetFolderID(inFolder, id) || std::find(mFolders.begin(), mFolders.end(), id) != mFolders.end())
        return false;
    mFolders.push_back(id);
    return true;
}

std::vector<GPathName> ListItems(const GPathName& inFolder)
{
    std::vector<GPathName> items;
    for (GFileSystemIterator walk(inFolder, -1, 0); walk != GFileSystemIterator::End(); walk.Next())
        items.push_back(*walk.GetCurrent());
    return items;
}

}  // namespace GFileSystemWalk

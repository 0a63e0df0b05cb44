#include "foundation/core/PMacFolderWalk.h"

#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemIteratorImp.h"

#include <sys/stat.h>
#include <algorithm>

namespace PMacFolderWalk {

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

std::vector<GPathName> ListItems(const GPathName& inFolder, int32 inItemFlags)
{
    std::vector<GPathName> items;
    PMacFileSystemIteratorImp walk;
    if (!walk.Open(inFolder, inItemFlags, GFolderItemMask::kNone))
        return items;
    for (GPathName item; walk.Next(item);)
        items.push_back(item);
    return items;
}

}  // namespace PMacFolderWalk

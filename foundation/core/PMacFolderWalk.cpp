#include "foundation/core/PMacFolderWalk.h"

#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemIteratorImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <memory>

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

namespace {

// The names in the folder, "." and ".." left out; false when it cannot be listed.
bool ReadNames(const std::string& inFolder, std::vector<std::string>& outNames)
{
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(inFolder.c_str()), &::closedir);
    if (!stream)
        return false;
    for (;;) {
        errno = 0;
        const struct dirent* item = ::readdir(stream.get());
        if (item == nullptr)
            return errno == 0;
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            outNames.push_back(name);
    }
}

}  // namespace

size_t RemoveTree(const std::string& inText, bool inKeepLeftOut, std::vector<std::string>& outRemained)
{
    struct stat status;
    if (!PMacFileSupport::LStat(inText, status))
        return 0;
    if (!S_ISDIR(status.st_mode)) {
        if ((inKeepLeftOut && PMacFileLeftBehind::LeftOutKind(inText) != nullptr)
            || (::unlink(inText.c_str()) != 0 && errno != ENOENT)) {
            outRemained.push_back(inText);
            return 0;
        }
        return 1;
    }
    // A folder its owner may not list or change is opened up for its removal.
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(inText.c_str(), (status.st_mode | S_IRWXU) & 07777);
    std::vector<std::string> names;
    const size_t remainedBefore = outRemained.size();
    size_t removed = 0;
    if (ReadNames(inText, names)) {
        for (const std::string& name : names)
            removed += RemoveTree(PMacFileSupport::JoinText(inText, name), inKeepLeftOut, outRemained);
    }
    if (::rmdir(inText.c_str()) == 0)
        return removed + 1;
    if (outRemained.size() == remainedBefore)
        outRemained.push_back(inText);
    return removed;
}

}  // namespace PMacFolderWalk

#include "foundation/core/PMacDisplacedItem.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GFolderItemMask.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>

using namespace PMacFileSupport;

namespace {

std::atomic<unsigned> sAsideCounter{0};

// Deletes whatever stands at the path, a whole tree included.
void RemoveItem(const std::string& inPath)
{
    struct stat status;
    if (!LStat(inPath, status))
        return;
    GPathName path = PMacFileSystemImp::FromSystemText(inPath);
    if (S_ISDIR(status.st_mode))
        PMacFileSystemImp::DeleteFolderRecursive(path, GFolderItemMask::kAll,
                                                 GFolderItemMask::kFolders | GFolderItemMask::kHidden);
    else
        PMacFileSystemImp::DeleteFileItem(path);
}

}  // namespace

void PMacDisplacedItem::Displace(const std::string& inPath)
{
    std::string folder = ParentText(inPath);
    std::string name = NameText(inPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof(suffix), ".replaced-%d-%u", int(::getpid()), sAsideCounter++);
        std::string aside = JoinText(folder, "." + name + suffix);
        if (RenameNoReplace(inPath, aside)) {
            mOriginal = inPath;
            mAside = aside;
            return;
        }
        if (errno != EEXIST)
            PMacFileSystemImp::ThrowSystemError(errno);
    }
    PMacFileSystemImp::ThrowSystemError(EEXIST);
}

void PMacDisplacedItem::DisplaceExisting(const std::string& inSource, const GPathName& inTarget,
                                         bool inReplace)
{
    GExceptionContextGuard context(inTarget);
    std::string target = PMacFileSystemImp::ToSystemText(inTarget);
    if (SameItem(inSource, target))
        throw GSimpleException(GErrorID::kSameFile);
    if (!inReplace)
        throw GSimpleException(GErrorID::kDuplicate);
    Displace(target);
}

void PMacDisplacedItem::Commit()
{
    if (mAside.empty())
        return;
    std::string aside = mAside;
    mAside.clear();
    RemoveItem(aside);
}

PMacDisplacedItem::~PMacDisplacedItem()
{
    if (mAside.empty())
        return;
    try {
        RemoveItem(mOriginal);
    } catch (const GException&) {
        // Leave the old item aside rather than lose it.
        return;
    }
    ::rename(mAside.c_str(), mOriginal.c_str());
}

#include "foundation/core/PMacDisplacedItem.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PMacItemCopy.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include <vector>

using namespace PMacFileSupport;

namespace {

// Deletes whatever stands at the path, a whole tree included, by the names the file system gives;
// throws when something stays.
void RemoveItem(const std::string& inPath)
{
    std::vector<std::string> remained;
    PMacFolderWalk::RemoveTree(inPath, false, remained);
    if (!remained.empty())
        PMacFileSystemImp::ThrowSystemError(EPERM);
}

}  // namespace

void PMacDisplacedItem::Displace(const std::string& inPath)
{
    mLock.HoldExisting(inPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string aside = PMacHiddenParts::SiblingFor(inPath, "replaced");
        if (RenameNoReplace(inPath, aside)) {
            mOriginal = inPath;
            mAside = aside;
            return;
        }
        if (errno != EEXIST) {
            mLock.Release();
            PMacFileSystemImp::ThrowSystemError(errno);
        }
    }
    mLock.Release();
    PMacFileSystemImp::ThrowSystemError(EEXIST);
}

void PMacDisplacedItem::CheckReplacing(const std::string& inSource, const GPathName& inTarget, bool inReplace)
{
    GExceptionContextGuard context(inTarget);
    if (IsSourceOrItsTarget(inSource, PMacFileSystemImp::ToSystemText(inTarget)))
        throw GSimpleException(GErrorID::kSameFile);
    if (!inReplace)
        throw GSimpleException(GErrorID::kDuplicate);
}

void PMacDisplacedItem::DisplaceExisting(const std::string& inSource, const GPathName& inTarget,
                                         bool inReplace)
{
    CheckReplacing(inSource, inTarget, inReplace);
    Displace(PMacFileSystemImp::ToSystemText(inTarget));
}

void PMacDisplacedItem::Commit()
{
    if (mAside.empty())
        return;
    std::string aside = mAside;
    mAside.clear();
    RemoveItem(aside);
    // Left on the disk, the item that waited aside would come back once its name is free.
    PMacItemCopy::SyncFolderOf(aside);
    mLock.Release();
}

void PMacDisplacedItem::TakeSwapped(const std::string& inSwapped, const std::string& inTarget)
{
    mLock.HoldExisting(inSwapped);
    mOriginal = inTarget;
    mAside = inSwapped;
    // Under a name of its own, the item comes back under its name should this process be killed.
    const std::string aside = PMacHiddenParts::SiblingFor(inTarget, "replaced");
    if (RenameNoReplace(inSwapped, aside))
        mAside = aside;
}

void PMacDisplacedItem::PlaceCopy(const std::string& inHidden, const std::string& inTarget,
                                  PMacDisplacedItem* outReplaced)
{
    if (RenameNoReplace(inHidden, inTarget))
        return;
    if (errno != EEXIST)
        PMacFileSystemImp::ThrowSystemError(errno);
    if (::renameat2(AT_FDCWD, inHidden.c_str(), AT_FDCWD, inTarget.c_str(), RENAME_EXCHANGE) == 0) {
        if (outReplaced != nullptr) {
            outReplaced->TakeSwapped(inHidden, inTarget);
            return;
        }
        std::vector<std::string> remained;
        PMacFolderWalk::RemoveTree(inHidden, false, remained);
        return;
    }
    if (errno != EINVAL && errno != ENOSYS)
        PMacFileSystemImp::ThrowSystemError(errno);
    PMacDisplacedItem displaced;
    PMacDisplacedItem& aside = outReplaced != nullptr ? *outReplaced : displaced;
    aside.Displace(inTarget);
    if (!RenameNoReplace(inHidden, inTarget))
        PMacFileSystemImp::ThrowSystemError(errno);
    displaced.Commit();
}

void PMacDisplacedItem::MakeInPlace(const std::string& inTarget, const char* inTag, bool inReplace,
                                    const Maker& inMake, PMacDisplacedItem* outReplaced)
{
    const std::string hidden = PMacHiddenParts::SiblingFor(inTarget, inTag);
    PMacHiddenParts::PartLock lock;
    const PMacHiddenParts::NamedAsTarget named(hidden, inTarget);
    // What stood at the target waits aside until the copy is found whole under its name.
    PMacDisplacedItem displaced;
    PMacFolderWalk::PlacedFolderItems made;
    try {
        inMake(hidden, lock);
        made = PMacFolderWalk::PlacedFolderItems(hidden);
        if (inReplace) {
            PlaceCopy(hidden, inTarget, outReplaced != nullptr ? outReplaced : &displaced);
        } else if (!RenameNoReplace(hidden, inTarget)) {
            if (errno == EEXIST)
                ThrowNameTakenMeanwhile(inTarget);
            PMacFileSystemImp::ThrowSystemError(errno);
        }
    } catch (...) {
        std::vector<std::string> remained;
        PMacFolderWalk::RemoveTree(hidden, false, remained);
        throw;
    }
    try {
        made.Check(inTarget);
        PMacItemCopy::SyncPlaced(inTarget);
    } catch (...) {
        // What the rename left of the copy goes; what stood there comes back.
        std::vector<std::string> remained;
        if (lock.Leads(inTarget))
            PMacFolderWalk::RemoveTree(inTarget, false, remained);
        throw;
    }
    displaced.Commit();
}

PMacDisplacedItem::~PMacDisplacedItem()
{
    if (mAside.empty())
        return;
    // Whatever stands at the name now is not this operation's (its item never took the name): another
    // one put it there meanwhile, and it replaced the item that waited aside, as the leftovers of killed
    // operations are settled (PMacHiddenParts::ClearLeftoversOf).
    if (RenameNoReplace(mAside, mOriginal) || errno != EEXIST)
        return;
    std::vector<std::string> remained;
    PMacFolderWalk::RemoveTree(mAside, false, remained);
}

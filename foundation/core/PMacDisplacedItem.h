#pragma once

#include "foundation/core/PMacHiddenParts.h"

#include <functional>
#include <string>

class GPathName;

// Keeps an item that an operation is about to replace: it is renamed aside in its
// own folder, deleted once the operation has succeeded (Commit), and put back in
// place by the destructor when the operation failed. Where another operation has put
// an item under the name meanwhile, that item stays: it replaced the one aside, which
// goes.
class PMacDisplacedItem {
public:
    PMacDisplacedItem() = default;
    PMacDisplacedItem(const PMacDisplacedItem&) = delete;
    PMacDisplacedItem& operator=(const PMacDisplacedItem&) = delete;
    ~PMacDisplacedItem();

    // Renames the item at inPath aside; throws when that is impossible.
    void Displace(const std::string& inPath);
    // Puts aside the existing item at inTarget that inSource is to replace; refused
    // when it is inSource itself or what inSource leads to, or when replacing is not asked for.
    void DisplaceExisting(const std::string& inSource, const GPathName& inTarget, bool inReplace);
    // The refusals of DisplaceExisting: GSimpleException 40035 for the source itself, 40015
    // when replacing is not asked for.
    static void CheckReplacing(const std::string& inSource, const GPathName& inTarget, bool inReplace);
    // The replacement stands: the old item is deleted.
    void Commit();

    // The whole copy at inHidden takes the name inTarget beside it in one step: at once where nothing
    // stands there, else by swapping with what stands there, which then goes (on file systems that
    // cannot swap it is put aside first). With outReplaced what stood there does not go but waits aside in
    // it, to go with its Commit or come back when it goes uncommitted. Throws when it cannot; the copy stays
    // where it was then.
    static void PlaceCopy(const std::string& inHidden, const std::string& inTarget,
                          PMacDisplacedItem* outReplaced = nullptr);
    // The new item is made under a free hidden name beside inTarget (PMacHiddenParts::SiblingFor),
    // which inMake is given with the lock that it holds what it makes by (PartLock::HoldNew), and then
    // takes the target's name: with inReplace through PlaceCopy (outReplaced as there), else only where
    // nothing stands there. A folder must list there what it listed under its hidden name
    // (PMacFolderWalk::PlacedFolderItems), and the target's folder is synced then
    // (PMacItemCopy::SyncPlaced). On any failure what was made goes again and what stood at the target stays.
    // Meanwhile messages name what lies in the hidden item by the target (PMacHiddenParts::NamedAsTarget).
    using Maker = std::function<void(const std::string& inHidden, PMacHiddenParts::PartLock& ioLock)>;
    static void MakeInPlace(const std::string& inTarget, const char* inTag, bool inReplace,
                            const Maker& inMake, PMacDisplacedItem* outReplaced = nullptr);

private:
    // The item that stood at inTarget, swapped just now to inSwapped: it waits aside from here on.
    void TakeSwapped(const std::string& inSwapped, const std::string& inTarget);

    std::string mOriginal;
    std::string mAside;
    // Collectors leave the item aside alone while this operation may still put it back.
    PMacHiddenParts::PartLock mLock;
};

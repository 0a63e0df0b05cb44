#pragma once

#include <string>

class GPathName;

// Keeps an item that an operation is about to replace: it is renamed aside in its
// own folder, deleted once the operation has succeeded (Commit), and put back in
// place by the destructor when the operation failed.
class PMacDisplacedItem {
public:
    PMacDisplacedItem() = default;
    PMacDisplacedItem(const PMacDisplacedItem&) = delete;
    PMacDisplacedItem& operator=(const PMacDisplacedItem&) = delete;
    ~PMacDisplacedItem();

    // Renames the item at inPath aside; throws when that is impossible.
    void Displace(const std::string& inPath);
    // Puts aside the existing item at inTarget that inSource is to replace; refused
    // when it is inSource itself or when replacing is not asked for.
    void DisplaceExisting(const std::string& inSource, const GPathName& inTarget, bool inReplace);
    // The replacement stands: the old item is deleted.
    void Commit();

private:
    std::string mOriginal;
    std::string mAside;
};

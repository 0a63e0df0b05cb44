#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemIteratorImp.h"

// Walks the items of a folder one path at a time (GFolderItemMask flags, see
// PMacFileSystemIteratorImp, for the report and recurse masks); at its end it equals End().
class GFileSystemIterator : public PMacFileSystemIteratorImp {
public:
    GFileSystemIterator() = default;
    GFileSystemIterator(const GPathName& inFolder, int32 inReportMask, int32 inRecurseMask);
    ~GFileSystemIterator() override;

    GFileSystemIterator& Next();
    GPathName* GetCurrent() { return mCurrent; }
    const GPathName* GetCurrent() const { return mCurrent; }
    bool IsValid() const { return mCurrent != nullptr; }

    bool operator==(const GFileSystemIterator& inOther) const;
    bool operator!=(const GFileSystemIterator& inOther) const { return !(*this == inOther); }

    // The shared end iterator that loops compare against.
    static const GFileSystemIterator& End();

private:
    void Finish();

    GPathName* mCurrent = nullptr;
    bool mOwnsCurrent = false;
};

#pragma once

#include "foundation/core/GFolderItemMask.h"
#include "foundation/core/GNonCopyable.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

#include <sys/types.h>
#include <utility>
#include <vector>

// One listed item of a folder.
struct PMacFolderEntry {
    GPathName mPath;
    bool mIsFolder = false;
    bool mIsHidden = false;
    bool mIsAlias = false;
};

// A path is its text and its table of virtual operations: nothing points into the entry.
template <>
struct GIsRelocatable<PMacFolderEntry> : std::true_type {};

// The walk over one folder, descending into subfolders and following aliases as
// the flags (GFolderItemMask) ask. Item flags: 1 files, 2 folders, 4 alias files,
// 8 hidden items too. Recurse flags: 2 into subfolders, 4 through aliases, 8 hidden
// ones too.
// A folder already being walked further up is never entered again, so links
// that lead back up end the descent instead of looping.
class PMacFileSystemIteratorImp : public GNonCopyable {
public:
    enum State : int32 { kListing = 0, kInChild = 1, kFollowingAlias = 2, kDone = 3 };

    PMacFileSystemIteratorImp() = default;
    virtual ~PMacFileSystemIteratorImp();

    bool Open(const GPathName& inFolder, int32 inItemFlags, int32 inRecurseFlags);
    bool Next(GPathName& outCurrent);
    void SetDone() { mState = kDone; }
    int32 GetState() const { return mState; }
    bool HandleItem(const GPathName& inPath, bool inIsFolder, bool inIsHidden, bool inIsAlias);
    bool Relist(const GPathName& inFolder);

private:
    using FolderID = std::pair<dev_t, ino_t>;

    bool List(const GPathName& inFolder);
    bool OnWalkedChain(const GPathName& inFolder) const;
    void DropChild();

    int32 mState = kDone;
    int32 mItemFlags = 0;
    int32 mRecurseFlags = 0;
    GPathName mPendingAlias;
    bool mOwnsChild = false;
    PMacFileSystemIteratorImp* mChild = nullptr;
    GTable<PMacFolderEntry> mEntries;
    int32 mIndex = 0;
    // The folders of this level and every level above it.
    std::vector<FolderID> mChain;
};

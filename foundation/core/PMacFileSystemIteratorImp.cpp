#include "foundation/core/PMacFileSystemIteratorImp.h"
#include "foundation/core/GException.h"

#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <dirent.h>
#include <algorithm>
#include <memory>

using namespace PMacFileSupport;

using Mask = GFolderItemMask;

namespace {

bool Allows(int32 inFlags, bool inIsHidden)
{
    return !inIsHidden || (inFlags & Mask::kHidden) != 0;
}

}  // namespace

PMacFileSystemIteratorImp::~PMacFileSystemIteratorImp()
{
    DropChild();
}

void PMacFileSystemIteratorImp::DropChild()
{
    if (mOwnsChild)
        delete mChild;
    mChild = nullptr;
}

bool PMacFileSystemIteratorImp::Open(const GPathName& inFolder, int32 inItemFlags, int32 inRecurseFlags)
{
    PMacFileSystemImp::CheckPath(inFolder);
    if (!PMacFileSystemImp::IsFolder(inFolder))
        return false;
    GPathName resolved;
    PMacFileSystemImp::ResolveAliases(inFolder, resolved);
    if (!List(resolved)) {
        mState = kDone;
        return false;
    }
    mItemFlags = inItemFlags;
    mRecurseFlags = inRecurseFlags;
    mState = kListing;
    return true;
}

bool PMacFileSystemIteratorImp::Relist(const GPathName& inFolder)
{
    return List(inFolder);
}

bool PMacFileSystemIteratorImp::List(const GPathName& inFolder)
{
    if (!PMacFileSystemImp::CocoaListFolder(mEntries, inFolder))
        return false;
    mIndex = 0;
    struct stat status;
    if (Stat(PMacFileSystemImp::ToSystemText(inFolder), status))
        mChain.emplace_back(status.st_dev, status.st_ino);
    return true;
}

bool PMacFileSystemIteratorImp::OnWalkedChain(const GPathName& inFolder) const
{
    struct stat status;
    if (!Stat(PMacFileSystemImp::ToSystemText(inFolder), status))
        return false;
    return std::find(mChain.begin(), mChain.end(), FolderID(status.st_dev, status.st_ino)) != mChain.end();
}

bool PMacFileSystemIteratorImp::Next(GPathName& outCurrent)
{
    bool reported = false;
    while (!reported && mState != kDone) {
        if (mState == kListing) {
            if (mIndex < mEntries.GetCount()) {
                const PMacFolderEntry& entry = mEntries[mIndex++];
                outCurrent = entry.mPath;
                reported = HandleItem(outCurrent, entry.mIsFolder, entry.mIsHidden, entry.mIsAlias);
            } else {
                mState = kDone;
                outCurrent.Clear();
            }
        } else if (mState == kInChild) {
            if (mChild->Next(outCurrent))
                return true;
            outCurrent.Clear();
            mChild->SetDone();
            DropChild();
            mOwnsChild = true;
            mState = kListing;
        } else {
            PMacFileSystemImp::ResolveAliases(mPendingAlias, outCurrent);
            reported = HandleItem(outCurrent, PMacFileSystemImp::IsFolder(outCurrent),
                                  PMacFileSystemImp::IsHidden(outCurrent), false);
        }
    }
    return reported;
}

bool PMacFileSystemIteratorImp::HandleItem(const GPathName& inPath, bool inIsFolder, bool inIsHidden,
                                           bool inIsAlias)
{
    if (inIsFolder) {
        mState = kListing;
        if ((mRecurseFlags & Mask::kFolders) != 0 && Allows(mRecurseFlags, inIsHidden)
            && !OnWalkedChain(inPath)) {
            DropChild();
            mChild = new PMacFileSystemIteratorImp;
            mOwnsChild = true;
            mChild->mChain = mChain;
            GPathName resolved;
            if (PMacFileSystemImp::IsFolder(inPath)
                && PMacFileSystemImp::CocoaResolveAliases(inPath, resolved, nullptr)
                       == PMacFileSystemImp::kNoErr
                && mChild->List(resolved)) {
                mChild->mItemFlags = mItemFlags;
                mChild->mRecurseFlags = mRecurseFlags;
                mChild->mState = kListing;
            }
            mState = kInChild;
        }
        return (mItemFlags & Mask::kFolders) != 0 && Allows(mItemFlags, inIsHidden);
    }
    if (inIsAlias) {
        mState = kListing;
        if ((mRecurseFlags & Mask::kAliases) != 0 && Allows(mRecurseFlags, inIsHidden)) {
            mPendingAlias = inPath;
            mState = kFollowingAlias;
        }
        return (mItemFlags & Mask::kAliases) != 0 && Allows(mItemFlags, inIsHidden);
    }
    mState = kListing;
    return (mItemFlags & Mask::kFiles) != 0 && Allows(mItemFlags, inIsHidden);
}

// Linux lists folders in the order of their directory entries, unsorted, without "." and "..".
bool PMacFileSystemImp::CocoaListFolder(GTable<PMacFolderEntry>& outEntries, const GPathName& inFolder)
{
    std::string folder = PMacFileSupport::UsableText(inFolder);
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(folder.c_str()), &::closedir);
    if (!stream)
        return false;
    outEntries.RemoveAll();
    while (struct dirent* item = ::readdir(stream.get())) {
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        std::string text = JoinText(folder, name);
        struct stat status;
        if (!LStat(text, status))
            continue;
        PMacFolderEntry entry;
        entry.mPath = FromSystemText(text);
        entry.mIsFolder = S_ISDIR(status.st_mode);
        entry.mIsAlias = S_ISLNK(status.st_mode);
        entry.mIsHidden = name[0] == '.';
        outEntries.Append(entry);
    }
    return true;
}

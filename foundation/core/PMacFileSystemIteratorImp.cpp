/*
 * Walks a folder tree lazily, handing out one item per call. Open lists the top folder, and Next
 * advances through the entries, with mState choosing between listing, running a child, following
 * an alias and done. HandleItem sets that state for each entry. A folder that recursion allows
 * gets a child iterator, whose items Next passes through until the child runs out. mChain records
 * the device and inode of every folder on the current descent and is copied into each child, so a
 * folder already on the path is never entered again. CocoaListFolder builds the entries with
 * readdir and lstat.
 */
#include "foundation/core/PMacFileSystemIteratorImp.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"

#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <memory>

using namespace PMacFileSupport;

using Mask = GFolderItemMask;

namespace {

// A visible item always passes; a hidden one, whose name begins with a dot, passes only when the
// kHidden bit is set in the flags tested.
bool Allows(int32 inFlags, bool inIsHidden)
{
    return !inIsHidden || (inFlags & Mask::kHidden) != 0;
}

// The item (a folder, or an item in it) as the context of the system's error.
[[noreturn]] void ThrowUnlistable(const std::string& inText, int inError)
{
    // The guard names the item in the exception and must still be alive when ThrowSystemError
    // throws.
    const GPathName path = PMacFileSystemImp::FromSystemText(inText);
    GExceptionContextGuard context(path);
    PMacFileSystemImp::ThrowSystemError(inError);
}

}  // namespace

PMacFileSystemIteratorImp::~PMacFileSystemIteratorImp()
{
    DropChild();
}

// Deletes the child only when this iterator owns it; the pointer is cleared in every case, so a
// second call never deletes twice.
void PMacFileSystemIteratorImp::DropChild()
{
    if (mOwnsChild)
        delete mChild;
    mChild = nullptr;
}

// A path that is not a folder returns false and leaves the state as it was, while a folder that
// lists as missing ends in kDone. The flags are stored only once listing succeeds.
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

// CocoaListFolder throws or returns false before touching mEntries, so a failure keeps the old
// entries. A folder that cannot be statted is listed but not added to mChain.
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

// Matches by device and inode, so a folder reached through a link or another path still counts as
// walked. A folder that cannot be statted counts as not walked.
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
    // Loops until one item passes the item flags or the walk ends; entries that are filtered out
    // are skipped without returning.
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
            // A child whose setup failed is still in kDone, so its first Next returns false and
            // the parent moves on to its own next entry.
            if (mChild->Next(outCurrent))
                return true;
            outCurrent.Clear();
            mChild->SetDone();
            DropChild();
            mOwnsChild = true;
            mState = kListing;
        } else {
            // The target is handled with inIsAlias false, so it is never followed as an alias
            // again. It is reported under its resolved path, after the alias itself, and if it is
            // a folder it may be entered, subject to the chain check.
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
        // Example: in folder A, a link back to A is listed as an alias. Once followed, it resolves
        // to A, whose id is already in mChain, so A is reported but not entered.
        if ((mRecurseFlags & Mask::kFolders) != 0 && Allows(mRecurseFlags, inIsHidden)
            && !OnWalkedChain(inPath)) {
            DropChild();
            mChild = new PMacFileSystemIteratorImp;
            mOwnsChild = true;
            // The child copies this chain and its own List appends its folder, so each level knows
            // every folder above it.
            mChild->mChain = mChain;
            GPathName resolved;
            // If this setup fails, the child stays in kDone while this iterator still moves to
            // kInChild, and Next then discards the child.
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

// Linux lists folders in the order of their directory entries, unsorted, without "." and "..". A
// folder that is there but cannot be read fails, never passes for an empty one; so does a name that is
// no UTF-8 text, since a path of the library could only name another item.
bool PMacFileSystemImp::CocoaListFolder(GTable<PMacFolderEntry>& outEntries, const GPathName& inFolder)
{
    std::string folder = PMacFileSupport::UsableText(inFolder);
    // closedir runs on every exit, the throws below included.
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(folder.c_str()), &::closedir);
    if (!stream) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        ThrowUnlistable(folder, errno);
    }
    GTable<PMacFolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure; errno, cleared first, tells the two
        // apart.
        errno = 0;
        struct dirent* item = ::readdir(stream.get());
        if (item == nullptr) {
            if (errno != 0)
                ThrowUnlistable(folder, errno);
            break;
        }
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        std::string text = JoinText(folder, name);
        if (!IsUTF8Text(name))
            ThrowText(GErrorID::kBadName, NotTextMessage(text));
        struct stat status;
        // lstat, not stat: a symbolic link is recorded as an alias, never as the folder or file it
        // points to.
        if (!LStat(text, status)) {
            if (errno == ENOENT)  // gone meanwhile
                continue;
            ThrowUnlistable(text, errno);
        }
        PMacFolderEntry entry;
        entry.mPath = FromSystemText(text);
        entry.mIsFolder = S_ISDIR(status.st_mode);
        entry.mIsAlias = S_ISLNK(status.st_mode);
        entry.mIsHidden = name[0] == '.';
        entries.Append(entry);
    }
    // The table is moved in only after every entry succeeded, so a throw leaves the caller's table
    // as it was.
    outEntries = std::move(entries);
    return true;
}

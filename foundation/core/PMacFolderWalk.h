#pragma once

#include "base/FileStamp.h"

#include "foundation/core/GFolderItemMask.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GTypes.h"

#include <sys/types.h>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace PMacHiddenParts {
class PartLock;
}

// Helpers of the folder operations that walk trees.
namespace PMacFolderWalk {

// The identity of the folder a path leads to (links followed).
using FolderID = std::pair<dev_t, ino_t>;
bool GetFolderID(const GPathName& inPath, FolderID& outID);

// The folders being walked, outermost first; a folder met again is a link cycle.
class Chain {
public:
    // False when the folder is already on the chain (or cannot be identified).
    bool Enter(const GPathName& inFolder);
    void Leave() { mFolders.pop_back(); }
    bool Contains(const GPathName& inFolder) const;

private:
    std::vector<FolderID> mFolders;
};

// The paths of the items directly inside the folder that the item flags ask for, in
// the order the folder lists them; every item by default.
std::vector<GPathName> ListItems(const GPathName& inFolder, int32 inItemFlags = GFolderItemMask::kAll);

// A new folder at inDestination with the source's tree as a move keeps it: symbolic links are copied as
// links with their texts (never followed, dangling ones too), hard links within the tree stay one file,
// and folders and files keep their user attributes (the locked flag too), permissions and dates. Pipes,
// sockets and devices are left out and told (PMacFileLeftBehind); a link to one is copied as a link.
// Each folder is the user's alone until its items are in place. With outLock the new folder is a hidden
// part, held by it from the moment it is made.
void CopyFolderTreeAsMoved(const GPathName& inSource, const GPathName& inDestination,
                           PMacHiddenParts::PartLock* outLock = nullptr);

// GFileSystem::CopyFolderContents (replacing), CopyFolderDates and CopyFolderPermissions in one walk: each
// item gets its dates and permissions as soon as it is whole.
void CopyFolderContentsWithAttributes(const GPathName& inSource, const GPathName& inDestination);

// A new folder at inDestination (a hidden part's name, held by ioLock from the moment it is made) with the
// source's items as CopyFolderContentsWithAttributes copies them, and then the source folder's own
// permissions (access lists too) and modification date, as its folders get them: the user's alone until
// then, so that it never stands wider than its source.
void CopyFolderWithAttributes(const GPathName& inSource, const GPathName& inDestination,
                              PMacHiddenParts::PartLock& ioLock);

// Removes the item at the system text, a folder with all it holds, by the names the file system gives
// (any bytes; a link goes as a link). With inKeepLeftOut the items a move leaves out stay (pipes, sockets
// and devices, see PMacFileLeftBehind; not links to them), and so do the folders that hold them. Every item
// that stayed, for that or because it could not be removed, is added to outRemained. Answers how many items
// went.
size_t RemoveTree(const std::string& inText, bool inKeepLeftOut, std::vector<std::string>& outRemained);

// The stamps of the files of a move's source (base/FileStamp.h), taken before its copy reads them:
// before the source goes, the move tells by them whether a file was saved meanwhile, in place or by a
// rename over it, which its copy would then lack. The change time is not looked at: a chmod or an
// attribute changes no byte.
class SourceStamps {
public:
    // Takes them for the item at the system text, a folder with all it holds (links not followed).
    explicit SourceStamps(const std::string& inSource);
    // Whether the file whose status is inNow still holds what it held when stamped: the same file
    // (device and inode), size and modification time. False for a file that was not stamped.
    bool HoldsWhatWasStamped(const struct stat& inNow) const;
    // The file stamped as inBefore is now inAfter, another inode: a file system without no-replace renames
    // (sshfs) moves a file by a new link, which it numbers as another file.
    void FollowRelink(const struct stat& inBefore, const struct stat& inAfter);

private:
    void TakeAt(int inFolder, const std::string& inName);

    std::map<std::pair<dev_t, ino_t>, travok::FileStamp> mStamps;
};

// Checks that the copy a move placed at inCopy holds what it copied of the source inSource, which still
// stands, before the source goes: each item (links not followed) has its counterpart of the same kind,
// listed by its folder itself (never the kernel's cache of a FUSE file system's names), and each file its
// size; what a move leaves out (pipes, sockets, devices) is not looked for. And that no file
// of the source was saved since its stamp was taken (inStamps). Throws
// GCustomException 40275 naming the first item whose copy is missing or short, or that "changed while it
// was moved".
void CheckMovedCopy(const std::string& inSource, const std::string& inCopy, const SourceStamps& inStamps);
// The text of that failure, empty when the copy holds what it copied; the items of the source at inSource
// named as lying in inShownSource (where the source was before it was set aside).
std::string MovedCopyDifference(const std::string& inSource, const std::string& inCopy,
                                const SourceStamps& inStamps, const std::string& inShownSource);

// The items a folder copy holds under its hidden name, listed just before it takes its final name by a
// rename: a file system may lose them in that rename (fusefat's rename of a folder empties it) while the
// kernel's cache of the file system's names still finds them there. So the placed folder is judged by its
// own listing (readdir, which a FUSE file system answers itself). A file has none.
class PlacedFolderItems {
public:
    PlacedFolderItems() = default;
    explicit PlacedFolderItems(const std::string& inHidden);
    // Throws GCustomException 40275 "The copy placed at "<target>" lacks "<target>/<item>", which it held
    // before it took that name: its file system lost it in the rename." naming the first item the folder
    // placed at inPlaced no longer lists (both as messages name them, PMacHiddenParts::ShownPath).
    void Check(const std::string& inPlaced) const;

private:
    std::vector<std::string> mNames;
};

}  // namespace PMacFolderWalk

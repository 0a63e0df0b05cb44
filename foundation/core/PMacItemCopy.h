#pragma once

#include "foundation/core/PMacCopySync.h"

#include <sys/stat.h>
#include <string>

namespace PMacHiddenParts {
class PartLock;
}

// Copies of single items for the copy and move operations of the file-system layer.
namespace PMacItemCopy {

// What goes with the copy: a copy keeps an item's data, user attributes (creator and type codes,
// resource fork) and dates, its permissions under the umask, and never the locked flag; a copy with
// permissions keeps the permission bits as they are and the modification date to the second (as the
// library's dates hold it); a move keeps the item as it was, the locked flag and the exact permissions
// too. The copies that keep permissions keep the access lists with them, and a file's holes.
enum class Purpose { kCopy, kCopyWithPermissions, kMove };

// A new file at inDestination with the data of the regular file inSource, whose status (lstat) the
// caller has. A pipe, socket or device is never opened for reading (told by the status, and checked
// again on the descriptor, opened without waiting, in case the item changed in between). Throws when
// the data cannot be copied whole, naming the source, the copy, the step and the reason, and then leaves
// nothing behind: the copy is whole only once its data reached its file system, synced and closed, both
// checked (a network share or FUSE file system reports a write it could not make only there); in a
// HiddenTree the tree settles it. Permissions, user attributes and dates
// that the copy's file system refuses are told (PMacFileLeftBehind::TellNotKept), and the copy stands. It is
// made with no more permissions than the source grants (the owning group's bits as its access list gives
// them), so that it never stands wider than its source, whatever the file system refuses later. A copy
// under a hidden part's name is held by outLock from the moment it is made.
void CopyRegularFile(const std::string& inSource, const struct stat& inStatus,
                     const std::string& inDestination, Purpose inPurpose,
                     PMacHiddenParts::PartLock* outLock = nullptr);
// The same for the entry inName of the open folder inFolder (links followed), copied to the new entry
// inCopyName of the open folder inCopyFolder; inSource names the source in messages. Folder walks work
// from descriptors, so that the cost of an item does not grow with its depth.
void CopyRegularFileAt(int inFolder, const std::string& inName, const std::string& inSource,
                       const struct stat& inStatus, int inCopyFolder, const std::string& inCopyName,
                       Purpose inPurpose, PMacHiddenParts::PartLock* outLock = nullptr);

// The whole copy at inHidden (a hidden name beside inDestination) takes the destination's name in one
// rename: over a file that stands there with inReplace, else only where nothing stands. On failure the
// copy goes and the system's error is thrown; what stood at the destination stays.
void PlaceFileCopy(const std::string& inHidden, const std::string& inDestination, bool inReplace);

// The item at inPlaced (a system text) has just taken its final name: the folder that holds it is synced, so
// that the name is on the disk before anyone is told that it stands there, or the source of a move goes.
// Within a hidden tree that this thread makes, the tree's own syncs do that (HiddenTree::Finish), and a name
// that lies in a hidden part that takes its final name later (PMacHiddenParts::NamedAsTarget) is synced when
// that part is placed. Throws the
// system's error, with the item as messages name it as context, when the sync fails.
void SyncPlaced(const std::string& inPlaced);

// An item just renamed from inFrom to inTo on one file system (a move) stands there once its new name is
// on the disk (SyncPlaced); where that sync fails it goes back where it was (unless the rename replaced an
// item at inTo, inReplaced, which going back would leave with neither), and the failure is thrown. The
// source's folder is synced too, so that a file system without a journal (ext2) never keeps both names.
void SyncMoved(const std::string& inFrom, const std::string& inTo, bool inReplaced = false);

// The folder that holds inItem is synced, as far as it can be: after an item there went, so that it never
// comes back after a power loss. A failure is left to the next sync that needs the disk.
void SyncFolderOf(const std::string& inItem);

// A folder of the hidden tree that this thread makes, whose items are in (inSource names its source):
// synced with the tree's files where one sync of the tree does not cover it (PMacCopySync::TreeSync). Does
// nothing outside a tree; takes no descriptor.
void SettleFolder(int inFolder, const std::string& inSource);

// A new item at inDestination: a copy of the regular file inSource for the purpose (held by outLock as
// above), or of the link as a link.
void CopyItem(const std::string& inSource, const std::string& inDestination, Purpose inPurpose,
              PMacHiddenParts::PartLock* outLock = nullptr);

// A new symbolic link at inDestination with the text of the link inSource.
void CopyLink(const std::string& inSource, const std::string& inDestination);

// The permissions of the open source inFrom, whose mode is inMode, onto the open copy inTo: the mode and
// the access lists (of a folder with inFolder, its default lists too). What the copy's file system
// refuses is told (PMacFileLeftBehind::TellNotKept, naming inSource), never a failure.
void CarryPermissions(int inFrom, int inTo, mode_t inMode, bool inFolder, const std::string& inSource);

// A plain copy's mode onto the open copy inTo, which was made owner-only: the mode inMode of the open source
// inFrom (within its access list) under the process's umask, as an item made with it would get. What the
// copy's file system refuses is told, and the copy stays the user's alone.
void CarryModeUnderUmask(int inFrom, int inTo, mode_t inMode, const std::string& inSource);

// The user attributes of the open item inFrom onto the open item inTo (the locked flag only for a move).
// Those that the copy's file system refuses are left out and told (naming inSource), never a failure.
void CopyUserAttributes(int inFrom, int inTo, Purpose inPurpose, const std::string& inSource);

// While one lives on this thread, the items copied on it lie in a tree that this copy makes under a hidden
// name and places only once whole. Their files settle on threads of their own while the copy goes on
// (PMacCopySync::TreeSync: each one synced where the file system may fail writes late, written out and
// waited for on a local disk, and closed, all checked), never waiting for other programs' data; Finish
// waits for them, before the tree is placed or its source removed. Where the folder the tree grows in
// passes on no access lists, nothing in the tree inherits any (each folder gets its own lists only once its
// items are in), and the copies take none away.
class HiddenTree {
public:
    // inTree: the tree's top, made or about to be made.
    explicit HiddenTree(const std::string& inTree);
    ~HiddenTree();
    HiddenTree(const HiddenTree&) = delete;
    HiddenTree& operator=(const HiddenTree&) = delete;

    // Takes the descriptor of a copied file of the tree (inSource names its source); false when a file
    // settled before failed (see ThrowFirstFailure).
    bool Settle(int inCopy, const std::string& inSource);
    [[noreturn]] void ThrowFirstFailure();
    // A folder of the tree whose items are in (see SettleFolder).
    void SettleFolder(int inFolder, const std::string& inSource);
    // Waits until every file (and where needed every folder) reached the file system, then puts the rest of
    // the tree, whose top is the open folder inFolder (inText), on the disk (PMacCopySync::TreeSync::Finish);
    // throws naming what did not.
    void Finish(int inFolder, const std::string& inText);

private:
    HiddenTree* mOuter;
    bool mOuterInheritsNone;
    PMacCopySync::TreeSync mFiles;
};

}  // namespace PMacItemCopy

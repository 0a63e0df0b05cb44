#pragma once

#include <sys/types.h>

#include <string>

// The POSIX access lists (ACLs) of files and folders, kept by the copies that keep permissions, as
// cp -a keeps them: the extended attributes "system.posix_acl_access" and, of a folder,
// "system.posix_acl_default".
namespace PLinuxAccessLists {

// Gives the open copy inTo the lists of the open source inFrom, a folder with inFolder (a copy whose source
// has none loses those it inherited from its folder; with inInheritedNone the caller knows that it
// inherited none, and nothing is asked of it then). An access list sets the group bits of the mode to its
// mask, so the mode is set first. False with outError (an errno value) when the copy's file system refused a
// list: the copy's group bits then grant no more than the source's owning group had (its entry within
// the mask), which without the list would be plain group access.
bool CopyLists(int inFrom, int inTo, bool inFolder, bool inInheritedNone, int& outError);

// The mode inMode of the open item inItem as it grants no more than the item's access list: the group bits
// narrowed to what the list gives the owning group (its entry within the mask), since a list's mode
// shows its mask there. A copy made with it never grants more than its source where its own list is
// refused and its mode cannot be changed either. The mode as it is for an item without a list.
mode_t ModeWithinList(int inItem, mode_t inMode);

// Whether a new item in the folder at inPath inherits no lists: the folder has no default list (or its
// file system keeps none).
bool FolderPassesOnNone(const std::string& inPath);

}  // namespace PLinuxAccessLists

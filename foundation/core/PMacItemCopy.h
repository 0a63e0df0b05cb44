#pragma once

#include <sys/stat.h>
#include <string>

// Copies of single items for the copy and move operations of the file-system layer.
namespace PMacItemCopy {

// What goes with the copy: a copy keeps an item's data, user attributes (creator and type codes,
// resource fork) and dates, its permissions under the umask, and never the locked flag; a copy with
// permissions keeps the permission bits as they are and the modification date to the second (as the
// library's dates hold it); a move keeps the item as it was, the locked flag and the exact permissions
// too.
enum class Purpose { kCopy, kCopyWithPermissions, kMove };

// A new file at inDestination with the data of the regular file inSource, whose status (lstat) the
// caller has. A pipe, socket or device is never opened for reading (told by the status, and checked
// again on the descriptor, opened without waiting, in case the item changed in between). Throws;
// a failed copy leaves nothing behind.
void CopyRegularFile(const std::string& inSource, const struct stat& inStatus,
                     const std::string& inDestination, Purpose inPurpose);
// The same for the entry inName of the open folder inFolder (links followed), copied to the new entry
// inCopyName of the open folder inCopyFolder; inSource names the source in messages. Folder walks work
// from descriptors, so that the cost of an item does not grow with its depth.
void CopyRegularFileAt(int inFolder, const std::string& inName, const std::string& inSource,
                       const struct stat& inStatus, int inCopyFolder, const std::string& inCopyName,
                       Purpose inPurpose);

// A new symbolic link at inDestination with the text of the link inSource.
void CopyLink(const std::string& inSource, const std::string& inDestination);

// The user attributes of the open item inFrom onto the open item inTo; those that cannot be set are
// left out.
void CopyUserAttributes(int inFrom, int inTo, Purpose inPurpose);

}  // namespace PMacItemCopy

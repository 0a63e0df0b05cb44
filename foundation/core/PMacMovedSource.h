#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace PMacFolderWalk {
class SourceStamps;
}
namespace PMacHiddenParts {
class PartLock;
}

// The source of a move between file systems (GFileSystem's moves, AppleFiles::move, FileHandler::rename),
// which goes only once its copy stands whole at the target. It goes from a hidden name: a kill while it
// goes leaves the source whole under its name, or the whole copy and the hidden part, which the next move
// of the source or any collection of leftovers in its folder removes; never a source that lost some of its
// items under its own name, which a move run again would put over the copy.
namespace PMacMovedSource {

// Throws GCustomException 40064 "Cannot move "<item>": it could not be removed from its place, as ..."
// when this user may not remove the source from its folder (the folder not writable or searchable, or
// sticky and neither the folder nor the item theirs), so that the move fails before anything is copied
// and nothing at the target is replaced for it. A read-only file system passes: it keeps its items, as the
// move then tells.
void CheckRemovable(const std::string& inSource);

// Renames the source to a free hidden name in its folder (".<name>.checking-...": a kill leaves it to come
// back whole), held by ioLock from before the rename (one that its read-only file system keeps stays where
// it is), and only then checks it against its copy at inCopy (PMacFolderWalk::CheckMovedCopy, items named by
// the source's path), so that a file saved into the source until it took its hidden name is seen. Checked, it
// takes the name ".<name>.removing-...", from which a collection finishes its removal after a kill (until
// then a collection brings it back). Where it differs, it comes back (PMacHiddenParts::BringBack: under its
// name, or beside it where another item took that name meanwhile, which the message then names) and the
// check's failure is thrown (40275). Answers where the source lies, held by ioLock.
std::string SetAsideChecked(const std::string& inSource, const std::string& inCopy,
                            const PMacFolderWalk::SourceStamps& inStamps, PMacHiddenParts::PartLock& ioLock);

// Removes a folder's source from inAside (where SetAside put it, or its own place inSource where its
// read-only file system keeps it) by the names the file system gives, all but what a move leaves out
// (pipes, sockets, devices). What stayed comes back under the source's name, or beside it where another
// item took that name (PMacHiddenParts::FinishRemoval), with the folders that hold it, and is added to
// outRemained as it lies there then. Answers how many items went.
size_t RemoveFolder(const std::string& inSource, const std::string& inAside,
                    std::vector<std::string>& outRemained);

// What of inRemained could not be removed: the items a move leaves out on purpose left out.
std::vector<std::string> Stuck(const std::vector<std::string>& inRemained);

// Removes a file's source from inAside; one that cannot go comes back under the source's name, or beside it
// where that was taken (PMacHiddenParts::BringBack). False, errno telling why, when it stayed; outRemained
// then names where it lies.
bool RemoveFile(const std::string& inSource, const std::string& inAside, std::string& outRemained);

}  // namespace PMacMovedSource

#pragma once

#include <sys/types.h>

#include <string>

namespace IPWorksKit {

// What the components that download into local files share.

// The folder of a path: "." for a bare name, "/" for a name at the root.
std::string FolderOfPath(const std::string& inPath);

// A new file beside inTarget, hidden and named after it and this process
// (".<name>.downloading-<process id>-<n>-<made>-<check>", base/HiddenSiblings.h), created exclusively with
// mode 0600
// and locked for as long as its descriptor stays open: a download grows there until it is whole. Such
// files that killed downloads to the same name left (their processes no longer run, and nobody holds
// their locks) go first. Its descriptor (close-on-exec) with its path in outPath, or -1 with errno set.
int CreateFileBeside(const std::string& inTarget, std::string& outPath);

// Syncs and closes the descriptor of a download's file, both checked (a network share or FUSE file system
// reports a write it could not make only there): true once its data reached the file system, else false
// with errno set and, when outStep is given, the step that failed there ("its sync", "its close"). The
// descriptor is closed either way.
bool SettleFile(int inFile, const char** outStep = nullptr);

// Syncs the folder that holds the path, so that a name just given to a download is on the disk before the
// download answers: false, errno set, when that failed (a file system that syncs no folder passes).
bool SyncFolderOf(const std::string& inPath);

// The permissions a new file gets from the process's umask.
mode_t NewFileMode();

}  // namespace IPWorksKit

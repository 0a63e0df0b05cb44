#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The hidden parts that the project's own operations keep beside their items while they work:
// - the file-system layer's ".<name>.<tag>-<process id>-<n>" (base/HiddenSiblings.h): a copy or move
//   that grows ("copying", "moving", "replacement"), a download that grows ("downloading": the
//   networking kit's and the resumable download's) and an item that waits aside until its replacement
//   stands ("replaced");
// - the helper's ".~#~..." (copies and removals of its file services) and the hidden folders of its
//   downloads and uploads (".~download-...", ".~upload-...").
// Sizes, counts, listings and uploads leave them out. A part whose process no longer runs is the
// leftover of a killed operation: the next copy or move to its name clears it.
namespace PMacHiddenParts {

// The helper's prefixes: a copy or removal of its file services under way, a download until it is
// complete, an edited file while it is uploaded.
inline constexpr char kHandlerPrefix[] = ".~#~";
inline constexpr char kDownloadPrefix[] = ".~download-";
inline constexpr char kUploadPrefix[] = ".~upload-";
// The tag of a download's part.
inline constexpr char kDownloadingTag[] = "downloading";

// Whether the name (one path element, as the file system gives it) is one of the project's hidden parts.
bool IsHiddenPart(const std::string& inName);

// Whether the name is one of the project's hidden parts in a form no user gives a name: the file-system
// layer's parts, the helper's removals (".~#~_del_...") and its download and upload folders. (".~#~" +
// a name, a copy of the helper's, cannot be told from a user's own file.) Folder copies leave them out.
bool IsOperationPart(const std::string& inName);

// inPrefix + inName, when that leaves inRoom bytes free in a name (255 bytes); otherwise the name is cut
// between characters and ends in "~" and 8 hexadecimal digits of its hash, so that long names sharing
// their beginning still get hidden names of their own.
std::string FittingName(const std::string& inPrefix, const std::string& inName, size_t inRoom = 0);

// A free hidden name beside the target (a system text) for a part of this process:
// "." + the target's name (fitted) + "." + inTag + "-<process id>-<n>".
std::string SiblingFor(const std::string& inTarget, const char* inTag);

// Clears the leftovers that killed operations left for the target's name: parts of processes that no
// longer run. A copy that grew goes; an item that waited aside comes back when the name is free, else
// it goes. Nothing is done within a folder copy (see WithinFolderCopy).
void ClearLeftoversOf(const std::string& inTarget);

// While one lives, the copies on this thread make the items of a folder copy in folders that the copy
// made itself: they clear no leftovers, which spares a listing of the folder for every item.
class WithinFolderCopy {
public:
    WithinFolderCopy();
    ~WithinFolderCopy();
    WithinFolderCopy(const WithinFolderCopy&) = delete;
    WithinFolderCopy& operator=(const WithinFolderCopy&) = delete;
};

// Removes the leftovers in the folder, and with kWholeTree in the folders below it (links are not
// followed, nor is a link in the folder's own place): the parts of processes that no longer run and,
// since the caller vouches that none of the project's processes works there, the parts that name no
// process and begin with one of inPrefixes (the helper's prefixes its operations use in that folder: any
// other name is the user's, however it looks). An item that waited aside comes back when its name is
// free. Answers one line for each part that went or came back; what could not go is added to
// outRemained.
enum class Depth { kFolderOnly, kWholeTree };
std::vector<std::string> RemoveLeftoversIn(const std::string& inFolder, Depth inDepth,
                                           const std::vector<std::string>& inPrefixes,
                                           std::vector<std::string>& outRemained);

}  // namespace PMacHiddenParts

#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The hidden parts that the project's own operations keep beside their items while they work:
// - the file-system layer's ".<name>.<tag>-<process id>-<n>-<made>-<check>" (base/HiddenSiblings.h): a
//   copy or move that grows ("copying", "moving", "replacement"), a download that grows ("downloading": the
//   networking kit's and the resumable download's), the source of a move between file systems until it is
//   checked against its copy ("checking") and then while it goes ("removing"), and an item that waits aside
//   until its replacement stands ("replaced");
// - the helper's ".~#~..." (removals of its file services, ".~#~_del_...", and the copies of earlier
//   versions) and the hidden folders of its downloads and uploads (".~download-...", ".~upload-...").
// Sizes, counts, listings and uploads leave them out. A part whose lock no operation holds
// (base/HiddenSiblings.h) is the leftover of a killed operation: the next copy or move into its folder
// clears it. Only names that carry their check are parts: an item that merely looks like one is the user's.
namespace PMacHiddenParts {

// The helper's prefixes: a copy or removal of its file services under way, a download until it is
// complete, an edited file while it is uploaded.
inline constexpr char kHandlerPrefix[] = ".~#~";
inline constexpr char kDownloadPrefix[] = ".~download-";
inline constexpr char kUploadPrefix[] = ".~upload-";
// The tag of a download's part.
inline constexpr char kDownloadingTag[] = "downloading";
// The tags of a moved item's source, set aside once its copy stands: until it is checked against the copy
// (a leftover comes back whole), and then while it goes (a leftover's removal is finished).
inline constexpr char kCheckingTag[] = "checking";
inline constexpr char kRemovingTag[] = "removing";

// Whether the name (one path element, as the file system gives it) is one of the project's hidden parts.
bool IsHiddenPart(const std::string& inName);

// Whether the name is one of the project's hidden parts in a form no user gives a name: the file-system
// layer's parts and the helper's removals, their checks holding, and its download and upload folders.
// (".~#~" + a name, a copy of the helper's, cannot be told from a user's own file.) Folder copies leave
// them out.
bool IsOperationPart(const std::string& inName);

// The hidden name of a folder that the helper's file services remove, held by its lock while they do
// (PartLock::HoldExisting): ".~#~_del_" + inTail + "_" + 24 hexadecimal digits, inRandom's, the time's and
// the check of the name before them. Collections finish the removal of one whose lock is free.
std::string HandlerRemovalName(const std::string& inTail, uint32_t inRandom);

// A free hidden name beside the target (a system text) for a part of this process:
// "." + the target's name (fitted) + "." + inTag + "-<process id>-<n>-<made>-<check>"
// (base/HiddenSiblings.h).
std::string SiblingFor(const std::string& inTarget, const char* inTag);

// Brings the item set aside at inPart back under the name inItem beside it where that is free, else under a
// free visible name beside it ("<name> (2)", "<name> (3)" ..., the number before an extension): what the
// user saw under the name stays theirs to see, and what took the name meanwhile stays. Answers where it
// lies then; inPart when it could not be renamed.
std::string BringBack(const std::string& inPart, const std::string& inItem);

// Finishes the removal of a moved source from its part inPart (".<name>.removing-..."), whose copy stood
// whole, as the move does: all but what a move leaves out (pipes, sockets, devices) goes, and what stays,
// for that or because it could not be removed, comes back beside the part (BringBack) as inSource, the
// source's name. Adds what stayed to outRemained as it lies then; answers how many items went.
size_t FinishRemoval(const std::string& inPart, const std::string& inSource,
                     std::vector<std::string>& outRemained);

// The lock by which an operation shows that it still works on a part it made: taken as soon as the part
// is made and held until the part has taken its final name or gone (travok::hidden::HoldNewPart).
class PartLock {
public:
    PartLock() = default;
    ~PartLock();
    PartLock(PartLock&& ioOther) noexcept;
    PartLock& operator=(PartLock&& ioOther) noexcept;
    PartLock(const PartLock&) = delete;
    PartLock& operator=(const PartLock&) = delete;

    // Holds the part just made, open as inDescriptor (a descriptor of its own, which this takes over;
    // -1 when the open failed, errno telling why). False when it cannot: a collector took the part first
    // (errno EAGAIN), and it is gone, or going.
    bool HoldNew(int inDescriptor);
    // Holds an item that is about to be put aside, where it can be opened (a file or folder this process
    // may read) and no one else holds it; otherwise collectors judge it by its process alone.
    void HoldExisting(const std::string& inItem);
    // The dates (access, modification) that the held file is to get once it has its final name, instead of
    // now: on a file system that other machines reach, some (sshfs) report a file's change time as its
    // modification time, and a part dated back would look like one left there long ago (see
    // RemoveLeftoversIn). Release sets them.
    void DeferDates(const struct timespec (&inTimes)[2]);
    // Lets go of the part: it has its final name now, or is gone. Sets the dates deferred for it; false
    // (errno telling why) when its file system refused them.
    bool Release();
    // The held part's descriptor, -1 when none is held.
    int Get() const { return mDescriptor; }
    // Whether the path leads to the held part: it is still where it was made.
    bool Leads(const std::string& inPath) const;

private:
    int mDescriptor = -1;
    bool mDatesDeferred = false;
    struct timespec mDates[2] = {};
};

// A new folder at inPath (a hidden part's name), owner-only until its copy gives it its own permissions,
// held by ioLock; throws when it cannot be made.
void MakeFolderPart(const std::string& inPath, PartLock& ioLock);

// Clears the leftovers that killed operations left in the target's folder: the parts that no operation
// works on any more (base/HiddenSiblings.h). A copy that grew goes; an item that waited aside comes back
// when its name is free, else it goes; a moved source that was not yet checked against its copy comes
// back (beside its name, "<name> (2)", where that is taken); the removal of a checked moved source
// ("removing") and of a folder of the helper's file services (".~#~_del_...") is finished (FinishRemoval),
// and what stays of a moved source is told to the thread's listener
// (PMacFileLeftBehind::TellRemainedOfInterrupted). Nothing is done within a folder copy (see
// WithinFolderCopy). True when an item set aside came back under the target's name: a whole item, never
// what stayed of a removal.
bool ClearLeftoversOf(const std::string& inTarget);

// The same for the open folder inFolder (inText), as a folder copy merged into a folder that stands there
// does. Answers where items set aside came back.
std::vector<std::string> ClearLeftoversIn(int inFolder, const std::string& inText);

// While one lives on this thread, messages name what lies in the hidden part inHidden, where a copy grows,
// by the target inTarget, whose name the copy takes once whole: the hidden name is gone by the time
// anyone reads them. Nested ones (a copy into another copy's hidden name) name the outermost target.
class NamedAsTarget {
public:
    NamedAsTarget(const std::string& inHidden, const std::string& inTarget);
    ~NamedAsTarget();
    NamedAsTarget(const NamedAsTarget&) = delete;
    NamedAsTarget& operator=(const NamedAsTarget&) = delete;
};

// The path (a system text) as messages name it on this thread (see NamedAsTarget).
std::string ShownPath(const std::string& inPath);

// Where the file system of the copy at inCopy (a system text) is full: the parts that operations no longer
// running left in the folder where the copy grows (beside the outermost hidden part it lies in, see
// NamedAsTarget), named with the space they hold, as a sentence; empty when there are none.
std::string SpaceHeldByLeftParts(const std::string& inCopy);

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
// followed, nor is a link in the folder's own place): the parts that no operation works on and,
// since the caller vouches that none of the project's processes works there, the parts that name no
// process and begin with one of inPrefixes (the helper's prefixes its operations use in that folder: any
// other name is the user's, however it looks). On a file system that other machines may reach, whose
// processes the caller cannot vouch for, a part goes only once it has stayed unchanged for long
// (base/SharedFileSystems.h). The parts of the project's operations are settled as ClearLeftoversOf
// settles them. Answers one line for each part that went or came back, and for each item that stayed of a
// finished removal; what could not go is added to outRemained.
enum class Depth { kFolderOnly, kWholeTree };
std::vector<std::string> RemoveLeftoversIn(const std::string& inFolder, Depth inDepth,
                                           const std::vector<std::string>& inPrefixes,
                                           std::vector<std::string>& outRemained);

}  // namespace PMacHiddenParts

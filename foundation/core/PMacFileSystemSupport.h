#pragma once

#include "foundation/core/GTypes.h"

#include <sys/stat.h>
#include <string>
#include <vector>

class GPathName;

// Small helpers shared by the file-system layer's sources.
namespace PMacFileSupport {

// The locked flag: macOS keeps it as the user-immutable flag, which Linux grants
// only to privileged processes, so it is a user attribute here.
inline constexpr char kLockedAttribute[] = "user.velmora.locked";

// The path's system text; throws GCustomException 40004 when it cannot be given to the system.
std::string UsableText(const GPathName& inPath);
// The same, or false when unusable.
bool TryUsableText(const GPathName& inPath, std::string& outText);
bool LStat(const std::string& inText, struct stat& outStatus);
bool Stat(const std::string& inText, struct stat& outStatus);
bool Exists(const std::string& inText);
// True when the target is the source itself or the item the source leads to (links followed): what is
// put at the target would replace the very item it came from (a link put over its own target would
// leave a link to itself).
bool IsSourceOrItsTarget(const std::string& inSource, const std::string& inTarget);
// The path with every link followed; false for a broken link or a cycle.
bool RealPath(const std::string& inText, std::string& outResolved);
// Moves an item within its file system unless something is at the destination; false
// with errno set otherwise (EEXIST when something is). Where the file system has no no-replace renames
// (libfuse 2 ones) a file goes by a new link and the old name's removal; only where links are refused too
// (folders, exFAT, FAT) is the destination tested first, and what comes there in between is replaced,
// or, where the rename then fails on it (sshfs: EPERM, NTFS and exFAT: ENOTEMPTY), fails it with EEXIST. A
// name that the file system takes for the item's own (IsOtherSpelling) is no other item: the item takes
// that spelling.
bool RenameNoReplace(const std::string& inFrom, const std::string& inTo);
// The same for the names inFrom and inTo in the open folder inFolder.
bool RenameNoReplaceAt(int inFolder, const std::string& inFrom, const std::string& inTo);
// The item itself (a link as a link) and the folder (links followed) lie on different file systems:
// no rename can take the item there. False when either cannot be reached.
bool CrossesFileSystems(const std::string& inItem, const std::string& inFolder);
// The item itself (a link as a link) and the folder (links followed) lie on one mount, the same file
// system reached through the same mount point: only then can a rename take the item there (two mounts of
// one file system, bind mounts, refuse it with EXDEV). Where the kernel names no mounts, one file system
// counts as one mount. False when either cannot be reached.
bool OnOneMount(const std::string& inItem, const std::string& inFolder);
// Whether the item lies on a file system mounted read-only; outMountPoint, when given, gets where that is
// mounted (empty when it cannot be told).
bool IsOnReadOnlyFileSystem(const std::string& inText, std::string* outMountPoint = nullptr);
// "the file system mounted at "<mount point>" is read-only" for the item's read-only file system.
std::string ReadOnlyText(const std::string& inText);
// Whether the item at inPath (links in its folder's path followed) lies inside the folder inFolder
// (links followed), at any depth. False when either folder cannot be reached.
bool IsInsideFolder(const std::string& inPath, const std::string& inFolder);
// The folder part and last element of a system text.
std::string ParentText(const std::string& inText);
std::string NameText(const std::string& inText);
std::string JoinText(const std::string& inFolder, const std::string& inName);

// Whether the bytes are UTF-8 text (no overlong forms, surrogates or values beyond U+10FFFF). Only
// such names can be given to the library as paths: others would turn into another name.
bool IsUTF8Text(const std::string& inBytes);
// The bytes for a message: what is no UTF-8 text and control characters (C0, DEL, C1, U+2028 and U+2029,
// the bidirectional controls and U+FEFF) as \xNN per byte, a backslash doubled.
std::string EscapedText(const std::string& inBytes);
// Why an item whose name is no UTF-8 text cannot be taken: "The name of "<escaped>" is no valid
// UTF-8 text: rename it."
std::string NotTextMessage(const std::string& inText);
// Fails with the text (UTF-8) as the message of a GCustomException of the id.
[[noreturn]] void ThrowText(int32 inID, const std::string& inText);
// An item another program put at inTarget (a system text) while an operation made the item that was to
// take that name, which it never replaces: GCustomException 40015 "Cannot put "<target>" in place: another
// item took that name meanwhile, and it stays there.", the target named as messages name it
// (PMacHiddenParts::ShownPath).
[[noreturn]] void ThrowNameTakenMeanwhile(const std::string& inTarget);
// Two items of one source folder whose names the destination's file system takes for one (letter case
// ignored, as exFAT, FAT and casefolded folders do): a copy would keep one of them. The refusal's text,
// "Cannot copy both "<first>" and "<second>" into "<folder>": its file system takes their names for
// one.", and the failure with it (GCustomException 40015).
std::string NameClashMessage(const std::string& inFirst, const std::string& inSecond,
                             const std::string& inFolder);
[[noreturn]] void ThrowNameClash(const std::string& inFirst, const std::string& inSecond,
                                 const std::string& inFolder);
// Whether a failed symlink(2) says that the file system cannot hold symbolic links at all (EPERM, as FAT
// answers; ENOSYS, as FUSE ones without links answer; EOPNOTSUPP).
bool RefusesLinks(int inError);
// The failure of a link that its file system refused (RefusesLinks): GCustomException 40275 "Cannot put the
// link "<inLink>" into "<folder of inMade>": its file system cannot hold symbolic links.", the folder named
// as messages name it (PMacHiddenParts::ShownPath).
[[noreturn]] void ThrowLinksRefused(const std::string& inLink, const std::string& inMade);
// The name among inNames (entries of the open folder inFolder) that is not inName and names the item
// inItem, the status of the entry inName there: the one that leads to the same item, else (file systems
// that give one item other identities under its names, as FUSE ones may) the one that differs from
// inName in letter case only. Empty when none does.
std::string OtherNameOf(int inFolder, const std::vector<std::string>& inNames, const std::string& inName,
                        const struct stat& inItem);
// The name with its letter case folded (Unicode simple case folding, one character for one, as exFAT and
// FAT fold), for comparisons that ignore case.
std::string CaseFolded(const std::string& inName);
// The names the open folder lists ("." and ".." among them); none when it cannot be read.
std::vector<std::string> ListedNames(int inFolder);
// Whether the listing of the open folder holds the name exactly as given.
bool ListsName(int inFolder, const std::string& inName);
// Whether the two paths name one folder's items whose names differ in letter case only.
bool DifferInCaseOnly(const std::string& inFirst, const std::string& inSecond);
// Whether the listing of the item's folder holds the item's name exactly as given.
bool IsListed(const std::string& inPath);
// The entry of the item's folder that its name matches with letter case ignored, where the folder does
// not list the name as given: the entry a file system that ignores case takes the name for ("strasse.txt"
// for "STRASSE.txt" on exFAT). Empty when the folder lists the name, lists no such entry, or cannot be read.
std::string ListedSpellingOf(const std::string& inPath);
// Whether inTo is the item inFrom under another spelling: the names differ in letter case only, the
// file system finds an item under inTo, and inFrom's name is the one entry of its folder that matches inTo
// with letter case ignored (exFAT, FAT, casefolded folders; FUSE ones may even give the item another
// identity under each spelling). A rename there is the item's own change of spelling, never a replacement.
// Where another entry matches, or none does, inTo is another item's name.
bool IsOtherSpelling(const std::string& inFrom, const std::string& inTo);

// At most the first inLimit bytes of the text, ending where a character ends.
std::string CutToBytes(const std::string& inText, size_t inLimit);

}  // namespace PMacFileSupport

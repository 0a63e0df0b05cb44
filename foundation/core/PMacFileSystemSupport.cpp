/*
 * Helpers for the file-system layer: turning a GPathName into an absolute system path, taking
 * paths apart and joining them, and testing items with lstat and stat. Renames refuse to replace
 * an existing item, falling back to a new link, or to a checked plain rename, where the file
 * system has no RENAME_NOREPLACE. Letter case is ignored by comparing Unicode simple case folds of
 * names read from folder listings. Messages for refused operations are built from escaped text and
 * thrown as GCustomException.
 */
#include "foundation/core/PMacFileSystemSupport.h"
#include "base/EscapedText.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"

#include "foundation/core/GCustomException.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PUNIXDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace PMacFileSupport {

bool TryUsableText(const GPathName& inPath, std::string& outText)
{
    outText = PMacFileSystemImp::ToSystemText(inPath);
    // The text must be absolute and free of NUL bytes, since every system call here takes c_str(),
    // and an inner NUL would cut the path short.
    return !outText.empty() && outText[0] == '/' && outText.find('\0') == std::string::npos;
}

std::string UsableText(const GPathName& inPath)
{
    std::string text;
    if (!TryUsableText(inPath, text))
        throw GCustomException(GErrorID::kBadName);
    return text;
}

bool LStat(const std::string& inText, struct stat& outStatus)
{
    return ::lstat(inText.c_str(), &outStatus) == 0;
}

bool Stat(const std::string& inText, struct stat& outStatus)
{
    return ::stat(inText.c_str(), &outStatus) == 0;
}

bool Exists(const std::string& inText)
{
    struct stat status;
    return LStat(inText, status);
}

bool IsSourceOrItsTarget(const std::string& inSource, const std::string& inTarget)
{
    struct stat target;
    struct stat source;
    // The source's status is filled in by whichever of the two calls below runs last, so isTarget
    // is called only after a successful call.
    const auto isTarget = [&] { return source.st_dev == target.st_dev && source.st_ino == target.st_ino; };
    // The source is compared first as itself (a link as a link), then with links followed, so a
    // target that is either the link or the item it leads to counts.
    return LStat(inTarget, target)
           && ((LStat(inSource, source) && isTarget()) || (Stat(inSource, source) && isTarget()));
}

bool RenameNoReplace(const std::string& inFrom, const std::string& inTo)
{
    return RenameNoReplaceAt(AT_FDCWD, inFrom, inTo);
}

namespace {

// Whether inFrom is the one entry of the open folder whose name matches inTo when letter case is ignored:
// only then is inTo no other item's name.
bool IsOnlyMatch(int inFolder, const std::string& inFrom, const std::string& inTo)
{
    const std::string folded = CaseFolded(inTo);
    bool fromMatches = false;
    // Every entry is checked, so a second entry with the same fold is still found after inFrom
    // matched: with "Foo" and "foo" listed, moving "Foo" to "FOO" finds "foo" and fails.
    for (const std::string& name : ListedNames(inFolder)) {
        if (CaseFolded(name) != folded)
            continue;
        if (name != inFrom)
            return false;
        fromMatches = true;
    }
    return fromMatches;
}

// IsOtherSpelling for names of the open folder (or paths, with AT_FDCWD).
bool IsOtherSpellingAt(int inFolder, const std::string& inFrom, const std::string& inTo)
{
    // Only names that differ in letter case only, in one folder, can be one item's spellings.
    if (!DifferInCaseOnly(inFrom, inTo))
        return false;
    const std::string parent = ParentText(inTo);
    const PUNIXDescriptor folder(
        ::openat(inFolder, parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    // inTo must exist for the file system: where nothing is found there, the name is no spelling
    // of inFrom.
    return folder.Get() >= 0 && ::fstatat(inFolder, inTo.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
           && IsOnlyMatch(folder.Get(), NameText(inFrom), NameText(inTo));
}

// A no-replace rename of a file where the file system cannot rename so: a second link made at inTo (which
// fails with EEXIST when anything is there) and the old one removed. False with errno set; errno 0 when
// links are not to be had (a folder, or a file system refusing them), where the caller must do otherwise.
bool RelinkNoReplaceAt(int inFolder, const std::string& inFrom, const std::string& inTo)
{
    struct stat source;
    // Folders cannot take hard links, so errno 0 tells the caller to rename another way.
    if (::fstatat(inFolder, inFrom.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(source.st_mode)) {
        errno = 0;
        return false;
    }
    if (::linkat(inFolder, inFrom.c_str(), inFolder, inTo.c_str(), 0) != 0) {
        // Only EEXIST means something is at inTo; every other failure counts as links not being
        // had.
        if (errno != EEXIST)
            errno = 0;
        return false;
    }
    if (::unlinkat(inFolder, inFrom.c_str(), 0) == 0)
        return true;
    // Removing the old name failed, so the new link is undone to leave one name, and the first
    // error is kept over any from the cleanup.
    const int error = errno;
    ::unlinkat(inFolder, inTo.c_str(), 0);
    errno = error;
    return false;
}

}  // namespace

bool RenameNoReplaceAt(int inFolder, const std::string& inFrom, const std::string& inTo)
{
    // inFrom and inTo are both relative to the same folder descriptor.
    if (::renameat2(inFolder, inFrom.c_str(), inFolder, inTo.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    // Only these errors mean the no-replace flag itself is not supported; any other error is
    // passed on below as it is.
    if (error == EINVAL || error == ENOSYS) {
        // Refused by the file system (FUSE ones without it, as sshfs and ntfs-3g): a file goes by a new link.
        if (RelinkNoReplaceAt(inFolder, inFrom, inTo))
            return true;
        // errno 0 here means links were not to be had; EEXIST means something is at inTo.
        error = errno;
        struct stat status;
        // Nothing can be linked, so an existing destination is found by testing the name.
        if (error == 0 && ::fstatat(inFolder, inTo.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            error = EEXIST;
        // Without links (folders, FAT) the name is tested first: an item put there in between is replaced,
        // or, where the rename fails on it, it is what failed the rename.
        if (error == 0) {
            if (::renameat(inFolder, inFrom.c_str(), inFolder, inTo.c_str()) == 0)
                return true;
            error = errno;
            // The rename failed, and something is now at inTo, so the failure is reported as
            // EEXIST whatever error the rename gave.
            if (::fstatat(inFolder, inTo.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                error = EEXIST;
            errno = error;
            return false;
        }
    }
    if (error == EEXIST) {
        // A case-insensitive file system finds the item itself under the other spelling, so a
        // plain rename only changes its spelling and replaces nothing else.
        if (IsOtherSpellingAt(inFolder, inFrom, inTo))
            return ::renameat(inFolder, inFrom.c_str(), inFolder, inTo.c_str()) == 0;
        errno = EEXIST;
        return false;
    }
    errno = error;
    return false;
}

bool RealPath(const std::string& inText, std::string& outResolved)
{
    // realpath with a null buffer allocates the result with malloc, so the pointer is released
    // with free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(inText.c_str(), nullptr), &std::free);
    if (!resolved)
        return false;
    outResolved = resolved.get();
    return true;
}

bool CrossesFileSystems(const std::string& inItem, const std::string& inFolder)
{
    struct stat item;
    struct stat folder;
    // The folder is stat'ed so that a link to a folder counts as its target, while the item is
    // taken as itself.
    return LStat(inItem, item) && Stat(inFolder, folder) && item.st_dev != folder.st_dev;
}

bool IsInsideFolder(const std::string& inPath, const std::string& inFolder)
{
    std::string folder;
    std::string parent;
    // Only the parent is resolved, so a link at inPath is judged by where it lies, not where it
    // leads.
    if (!RealPath(inFolder, folder) || !RealPath(ParentText(inPath), parent))
        return false;
    const std::string path = JoinText(parent, NameText(inPath));
    // The byte after the folder's prefix must be a slash: folder "/a/b" holds "/a/b/x" but not
    // "/a/bc". The root folder already ends in one, and "/x" lies inside "/". The folder itself is
    // never inside itself.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
           && (folder == "/" || path[folder.size()] == '/');
}

std::string ParentText(const std::string& inText)
{
    size_t slash = inText.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives "".
    return slash == 0 ? std::string("/") : inText.substr(0, slash);
}

std::string NameText(const std::string& inText)
{
    size_t slash = inText.find_last_of('/');
    // A text ending in a slash gives an empty name.
    return slash == std::string::npos ? inText : inText.substr(slash + 1);
}

std::string JoinText(const std::string& inFolder, const std::string& inName)
{
    // An empty folder gives the bare name, and a folder ending in a slash takes no second one:
    // ("/", "x") gives "/x".
    if (inFolder.empty() || inFolder.back() == '/')
        return inFolder + inName;
    return inFolder + "/" + inName;
}

std::string CutToBytes(const std::string& inText, size_t inLimit)
{
    size_t end = 0;
    for (size_t length;
         end < inText.size() && (length = travok::text::Utf8SequenceLength(inText, end)) != 0;) {
        // A sequence that would pass the limit is dropped whole: "aé" (3 bytes) cut to 2 gives
        // "a".
        if (end + length > inLimit)
            break;
        end += length;
    }
    return inText.substr(0, end);
}

bool IsUTF8Text(const std::string& inBytes)
{
    for (size_t at = 0; at < inBytes.size();) {
        const size_t length = travok::text::Utf8SequenceLength(inBytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string EscapedText(const std::string& inBytes)
{
    return travok::text::EscapedText(inBytes);
}

std::string NotTextMessage(const std::string& inText)
{
    return "The name of \"" + EscapedText(inText) + "\" is no valid UTF-8 text: rename it.";
}

void ThrowText(int32 inID, const std::string& inText)
{
    // The message bytes are read as UTF-8 into the GString.
    throw GCustomException(inID, GString(inText.c_str(), GUTF8Encoding::GetDefault(), GString::kToUnicode));
}

void ThrowNameTakenMeanwhile(const std::string& inTarget)
{
    ThrowText(GErrorID::kDuplicate,
              "Cannot put \"" + EscapedText(PMacHiddenParts::ShownPath(inTarget))
                  + "\" in place: another item took that name meanwhile, and it stays there.");
}

std::string NameClashMessage(const std::string& inFirst, const std::string& inSecond,
                             const std::string& inFolder)
{
    return "Cannot copy both \"" + EscapedText(inFirst) + "\" and \"" + EscapedText(inSecond) + "\" into \""
           + EscapedText(PMacHiddenParts::ShownPath(inFolder))
           + "\": its file system takes their names for one.";
}

void ThrowNameClash(const std::string& inFirst, const std::string& inSecond, const std::string& inFolder)
{
    ThrowText(GErrorID::kDuplicate, NameClashMessage(inFirst, inSecond, inFolder));
}

bool RefusesLinks(int inError)
{
    return inError == EPERM || inError == ENOSYS || inError == EOPNOTSUPP;
}

void ThrowLinksRefused(const std::string& inLink, const std::string& inMade)
{
    ThrowText(GErrorID::kPlatformFileError,
              "Cannot put the link \"" + EscapedText(PMacHiddenParts::ShownPath(inLink)) + "\" into \""
                  + EscapedText(PMacHiddenParts::ShownPath(ParentText(inMade)))
                  + "\": its file system cannot hold symbolic links.");
}

std::string OtherNameOf(int inFolder, const std::vector<std::string>& inNames, const std::string& inName,
                        const struct stat& inItem)
{
    // The same device and inode is the strongest proof that a name is one item's.
    for (const std::string& name : inNames) {
        struct stat status;
        if (name != inName && ::fstatat(inFolder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && status.st_dev == inItem.st_dev && status.st_ino == inItem.st_ino)
            return name;
    }
    const std::string folded = CaseFolded(inName);
    // The fallback finds the first other name with the same fold, for file systems that report
    // other identities for one item.
    for (const std::string& name : inNames)
        if (name != inName && CaseFolded(name) == folded)
            return name;
    return std::string();
}

std::string CaseFolded(const std::string& inName)
{
    // Simple folding, one character for one, as file systems fold: full folding would take "ß" for "ss".
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(inName);
    icu::UnicodeString folded;
    // moveIndex32 steps over both halves of a surrogate pair, so each code point is folded once.
    for (int32_t at = 0; at < name.length(); at = name.moveIndex32(at, 1))
        folded.append(u_foldCase(name.char32At(at), U_FOLD_CASE_DEFAULT));
    std::string text;
    folded.toUTF8String(text);
    return text;
}

bool DifferInCaseOnly(const std::string& inFirst, const std::string& inSecond)
{
    return inFirst != inSecond && ParentText(inFirst) == ParentText(inSecond)
           && CaseFolded(NameText(inFirst)) == CaseFolded(NameText(inSecond));
}

bool IsListed(const std::string& inPath)
{
    // A bare name has an empty parent, so open fails and the item counts as unlisted.
    const PUNIXDescriptor folder(::open(ParentText(inPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.Get() >= 0 && ListsName(folder.Get(), NameText(inPath));
}

std::string ListedSpellingOf(const std::string& inPath)
{
    const PUNIXDescriptor folder(::open(ParentText(inPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string name = NameText(inPath);
    const std::string folded = CaseFolded(name);
    std::string other;
    for (const std::string& listed :
         folder.Get() < 0 ? std::vector<std::string>() : ListedNames(folder.Get())) {
        // The name as given is listed, so there is no other spelling, even where a case match came
        // earlier.
        if (listed == name)
            return std::string();
        // Only the first case match is kept.
        if (other.empty() && CaseFolded(listed) == folded)
            other = listed;
    }
    return other;
}

bool IsOtherSpelling(const std::string& inFrom, const std::string& inTo)
{
    return IsOtherSpellingAt(AT_FDCWD, inFrom, inTo);
}

std::vector<std::string> ListedNames(int inFolder)
{
    std::vector<std::string> names;
    // Reopening "." gives a descriptor of its own for fdopendir, so closedir never closes the
    // caller's inFolder.
    const int folder = ::openat(inFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<DIR, int (*)(DIR*)> stream(folder < 0 ? nullptr : ::fdopendir(folder), &::closedir);
    if (!stream) {
        // The stream was never made, so the new descriptor is closed here; once fdopendir
        // succeeds, the stream owns it.
        if (folder >= 0)
            ::close(folder);
        return names;
    }
    while (const struct dirent* entry = ::readdir(stream.get()))
        names.emplace_back(entry->d_name);
    return names;
}

bool ListsName(int inFolder, const std::string& inName)
{
    const std::vector<std::string> names = ListedNames(inFolder);
    return std::find(names.begin(), names.end(), inName) != names.end();
}

}  // namespace PMacFileSupport

#include "foundation/core/PMacHiddenParts.h"

#include "base/HiddenSiblings.h"
#include "base/SharedFileSystems.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PUNIXDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

using namespace PMacFileSupport;

namespace PMacHiddenParts {

namespace {

using travok::hidden::HashText;
using travok::hidden::IsFittedFrom;
using travok::hidden::kHashLength;
using travok::hidden::kNameLimit;
using travok::hidden::PartClaim;

const char* const kHelperPrefixes[] = {kHandlerPrefix, kDownloadPrefix, kUploadPrefix};
// The parts that go when left over: copies that grew, and sources that were going.
const char* const kGrowingTags[] = {"copying", "moving", "replacement", kDownloadingTag, kRemovingTag};
const char kWaitingTag[] = "replaced";

std::atomic<unsigned> sSiblingCounter{0};
thread_local int tFolderCopies = 0;
// The hidden parts of the copies under way on this thread with their targets, outermost first.
thread_local std::vector<std::pair<std::string, std::string>> tTargetsOfParts;

bool StartsWith(const std::string& inText, const char* inStart)
{
    return inText.rfind(inStart, 0) == 0;
}

// Whether the path is the part inPart or lies in it.
bool LiesIn(const std::string& inPath, const std::string& inPart)
{
    return inPath.compare(0, inPart.size(), inPart) == 0
           && (inPath.size() == inPart.size() || inPath[inPart.size()] == '/');
}

// A part of the file-system layer (travok::hidden): a copy that grows, or an item that waits aside.
struct Sibling {
    std::string itemName;   // as fitted into the part's name
    bool waiting = false;   // an item that waits aside, not a copy that grows
    bool removing = false;  // the source of a move, whose copy stood whole, on its way out
    pid_t process = 0;
};

bool ReadSibling(const std::string& inName, Sibling& outSibling)
{
    travok::hidden::Sibling read;
    if (!travok::hidden::ReadSibling(inName, read))
        return false;
    outSibling.waiting = read.tag == kWaitingTag;
    outSibling.removing = read.tag == kRemovingTag;
    bool growing = false;
    for (const char* known : kGrowingTags)
        growing = growing || read.tag == known;
    if (!growing && !outSibling.waiting)
        return false;
    outSibling.itemName = read.itemName;
    outSibling.process = read.process;
    return true;
}

// Whether a part whose name holds inItemName belongs to the item inName: it was made for that name, or
// for a hidden part of that name (a copy into a copy's hidden name).
bool IsPartFor(const std::string& inItemName, const std::string& inName)
{
    if (IsFittedFrom(inItemName, inName))
        return true;
    travok::hidden::Sibling inner;
    return travok::hidden::ReadSibling(inItemName, inner) && IsPartFor(inner.itemName, inName);
}

// The names in the open folder, "." and ".." left out, with their kinds (DT_...); takes the descriptor.
struct Entry {
    std::string name;
    unsigned char type;
};

std::vector<Entry> ReadEntries(int inFolder)
{
    std::vector<Entry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(inFolder), &::closedir);
    if (!stream) {
        ::close(inFolder);
        return entries;
    }
    while (const struct dirent* item = ::readdir(stream.get())) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            entries.push_back({name, item->d_type});
    }
    return entries;
}

const char kLeftByAnInterruption[] = ", left by an operation that was interrupted.";

// The part of a killed operation goes. Answers the line that says so, empty when it stayed.
std::string RemovePart(const std::string& inPart, std::vector<std::string>& outRemained)
{
    const size_t before = outRemained.size();
    PMacFolderWalk::RemoveTree(inPart, false, outRemained);
    return outRemained.size() == before ? "Removed " + EscapedText(inPart) + kLeftByAnInterruption
                                        : std::string();
}

// An item that waited aside for a killed operation comes back under its name when that is free, else
// it goes: the item now there replaced it.
std::string PutBack(const std::string& inPart, const std::string& inItem,
                    std::vector<std::string>& outRemained)
{
    if (RenameNoReplace(inPart, inItem))
        return "Put " + EscapedText(inPart) + " back as " + EscapedText(inItem) + kLeftByAnInterruption;
    return errno == EEXIST ? RemovePart(inPart, outRemained) : std::string();
}

// A killed move's removal of its source, named inSource, is finished (FinishRemoval). Answers what stayed,
// as it lies then.
std::vector<std::string> FinishRemovalPart(const std::string& inPart, const std::string& inSource)
{
    std::vector<std::string> stayed;
    FinishRemoval(inPart, inSource, stayed);
    return stayed;
}

// The name "<stem> (<number>)<extension>" for an item beside its name inName, cut to fit a name.
std::string NumberedName(const std::string& inName, int inNumber)
{
    const size_t dot = inName.rfind('.');
    const bool extension = dot != std::string::npos && dot > 0 && inName.size() - dot <= 32;
    const std::string tail = " (" + std::to_string(inNumber) + ")" + (extension ? inName.substr(dot) : "");
    const std::string stem = extension ? inName.substr(0, dot) : inName;
    return CutToBytes(stem, kNameLimit - tail.size()) + tail;
}

bool IsRealFolder(int inFolder, const Entry& inEntry)
{
    if (inEntry.type != DT_UNKNOWN)
        return inEntry.type == DT_DIR;
    struct stat status;
    return ::fstatat(inFolder, inEntry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISDIR(status.st_mode);
}

// The name the waiting item had: one that stands in the folder and that the part was made for, else the
// part's own record of it when that is whole; empty when it cannot be told.
std::string WaitingItemName(const std::string& inFitted, const std::vector<Entry>& inEntries)
{
    for (const Entry& entry : inEntries)
        if (!IsHiddenPart(entry.name) && IsFittedFrom(inFitted, entry.name))
            return entry.name;
    const bool shortened = inFitted.size() > kHashLength && inFitted[inFitted.size() - kHashLength] == '~';
    return shortened ? std::string() : inFitted;
}

bool StartsWithOneOf(const std::string& inText, const std::vector<std::string>& inPrefixes)
{
    for (const std::string& prefix : inPrefixes)
        if (StartsWith(inText, prefix.c_str()))
            return true;
    return false;
}

// A part that names no process: on a file system that other machines may reach, their operations may work
// on it, unseen, until it has stayed unchanged for long.
bool MayBeLeftOver(int inFolder, const std::string& inName)
{
    return !travok::shared::MayBeSharedWithOtherMachines(inFolder)
           || travok::shared::HasStayedQuiet(inFolder, inName.c_str());
}

void RemoveLeftoversBelow(int inFolder, const std::string& inText, Depth inDepth,
                          const std::vector<std::string>& inPrefixes, std::vector<std::string>& ioLines,
                          std::vector<std::string>& outRemained)
{
    const std::vector<Entry> entries = ReadEntries(::dup(inFolder));
    for (const Entry& entry : entries) {
        const std::string path = JoinText(inText, entry.name);
        Sibling sibling;
        if (ReadSibling(entry.name, sibling)) {
            const PartClaim claim(inFolder, entry.name, sibling.process);
            if (!claim.Claimed())
                continue;
            const std::string item =
                sibling.waiting ? WaitingItemName(sibling.itemName, entries) : std::string();
            if (sibling.waiting && item.empty())
                continue;  // its name cannot be told: it stays rather than be lost
            if (sibling.removing) {
                const std::vector<std::string> stayed =
                    FinishRemovalPart(path, JoinText(inText, sibling.itemName));
                if (stayed.empty())
                    ioLines.push_back("Removed " + EscapedText(path) + kLeftByAnInterruption);
                for (const std::string& stays : stayed)
                    ioLines.push_back(PMacFileLeftBehind::RemainedOfInterruptedLine(stays));
                continue;
            }
            const std::string line = sibling.waiting ? PutBack(path, JoinText(inText, item), outRemained)
                                                     : RemovePart(path, outRemained);
            if (!line.empty())
                ioLines.push_back(line);
        } else if (StartsWithOneOf(entry.name, inPrefixes) && MayBeLeftOver(inFolder, entry.name)) {
            const std::string line = RemovePart(path, outRemained);
            if (!line.empty())
                ioLines.push_back(line);
        } else if (inDepth == Depth::kWholeTree && IsRealFolder(inFolder, entry)) {
            const int folder =
                ::openat(inFolder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0)
                continue;
            RemoveLeftoversBelow(folder, path, inDepth, inPrefixes, ioLines, outRemained);
            ::close(folder);
        }
    }
}

}  // namespace

bool IsHiddenPart(const std::string& inName)
{
    for (const char* prefix : kHelperPrefixes)
        if (StartsWith(inName, prefix))
            return true;
    Sibling sibling;
    return ReadSibling(inName, sibling);
}

bool IsOperationPart(const std::string& inName)
{
    const std::string removal = std::string(kHandlerPrefix) + "_del_";
    Sibling sibling;
    return StartsWith(inName, removal.c_str()) || StartsWith(inName, kDownloadPrefix)
           || StartsWith(inName, kUploadPrefix) || ReadSibling(inName, sibling);
}

std::string FittingName(const std::string& inPrefix, const std::string& inName, size_t inRoom)
{
    const size_t room = kNameLimit - inRoom - inPrefix.size();
    if (inName.size() <= room)
        return inPrefix + inName;
    return inPrefix + CutToBytes(inName, room - kHashLength) + HashText(inName);
}

std::string SiblingFor(const std::string& inTarget, const char* inTag)
{
    for (;;) {
        const std::string suffix = travok::hidden::SiblingSuffix(inTag, ::getpid(), sSiblingCounter++);
        const std::string sibling =
            JoinText(ParentText(inTarget), FittingName(".", NameText(inTarget), suffix.size()) + suffix);
        if (!Exists(sibling))
            return sibling;
    }
}

void ClearLeftoversOf(const std::string& inTarget)
{
    if (tFolderCopies > 0)
        return;
    const std::string folder = ParentText(inTarget);
    const PUNIXDescriptor open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open.Get() >= 0)
        ClearLeftoversOfItems(open.Get(), folder, {NameText(inTarget)});
}

void ClearLeftoversOfItems(int inFolder, const std::string& inText, const std::vector<std::string>& inNames)
{
    const std::set<std::string> names(inNames.begin(), inNames.end());
    std::vector<std::string> remained;
    for (const Entry& entry : ReadEntries(::dup(inFolder))) {
        Sibling sibling;
        if (!ReadSibling(entry.name, sibling))
            continue;
        // Most parts are made for a name that fits whole; a shortened one, and a copy into another copy's
        // part, is tried against each. An item that waited aside comes back only under its own name. A
        // killed move's source, whose copy stood whole, goes whatever name the folder's listing was for.
        std::string item;
        if (names.count(sibling.itemName) > 0) {
            item = sibling.itemName;
        } else {
            for (const std::string& name : names)
                if (sibling.waiting ? IsFittedFrom(sibling.itemName, name)
                                    : IsPartFor(sibling.itemName, name))
                    item = name;
        }
        if (item.empty() && !sibling.removing)
            continue;
        const PartClaim claim(inFolder, entry.name, sibling.process);
        if (!claim.Claimed())
            continue;
        const std::string part = JoinText(inText, entry.name);
        if (sibling.removing)
            PMacFileLeftBehind::TellRemainedOfInterrupted(
                FinishRemovalPart(part, JoinText(inText, sibling.itemName)));
        else if (sibling.waiting)
            PutBack(part, JoinText(inText, item), remained);
        else
            RemovePart(part, remained);
    }
}

std::string BringBack(const std::string& inPart, const std::string& inItem)
{
    if (RenameNoReplace(inPart, inItem))
        return inItem;
    for (int number = 2; errno == EEXIST && number < 100; ++number) {
        const std::string beside = JoinText(ParentText(inItem), NumberedName(NameText(inItem), number));
        if (RenameNoReplace(inPart, beside))
            return beside;
    }
    return inPart;
}

size_t FinishRemoval(const std::string& inPart, const std::string& inSource,
                     std::vector<std::string>& outRemained)
{
    std::vector<std::string> remained;
    const size_t removed = PMacFolderWalk::RemoveTree(inPart, true, remained);
    const std::string back = remained.empty() || !Exists(inPart) ? inPart : BringBack(inPart, inSource);
    for (const std::string& item : remained)
        outRemained.push_back(back + item.substr(inPart.size()));
    return removed;
}

PartLock::~PartLock()
{
    Release();
}

PartLock::PartLock(PartLock&& ioOther) noexcept
{
    *this = std::move(ioOther);
}

PartLock& PartLock::operator=(PartLock&& ioOther) noexcept
{
    if (this != &ioOther) {
        Release();
        mDescriptor = std::exchange(ioOther.mDescriptor, -1);
        mDatesDeferred = std::exchange(ioOther.mDatesDeferred, false);
        mDates[0] = ioOther.mDates[0];
        mDates[1] = ioOther.mDates[1];
    }
    return *this;
}

bool PartLock::HoldNew(int inDescriptor)
{
    Release();
    if (inDescriptor < 0)
        return false;
    mDescriptor = inDescriptor;
    // Taken by a collector in the moment between its making and its lock.
    if (travok::hidden::HoldNewPart(mDescriptor))
        return true;
    Release();
    errno = EAGAIN;
    return false;
}

bool PartLock::Leads(const std::string& inPath) const
{
    struct stat held;
    struct stat named;
    return mDescriptor >= 0 && ::fstat(mDescriptor, &held) == 0 && LStat(inPath, named)
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void PartLock::HoldExisting(const std::string& inItem)
{
    Release();
    struct stat status;
    if (!LStat(inItem, status) || (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)))
        return;
    mDescriptor = ::open(inItem.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mDescriptor >= 0 && ::flock(mDescriptor, LOCK_EX | LOCK_NB) != 0)
        Release();
}

void PartLock::DeferDates(const struct timespec (&inTimes)[2])
{
    mDates[0] = inTimes[0];
    mDates[1] = inTimes[1];
    mDatesDeferred = true;
}

bool PartLock::Release()
{
    const bool dated = !mDatesDeferred || mDescriptor < 0 || ::futimens(mDescriptor, mDates) == 0;
    const int error = errno;
    mDatesDeferred = false;
    if (mDescriptor >= 0)
        ::close(mDescriptor);
    mDescriptor = -1;
    errno = error;
    return dated;
}

void MakeFolderPart(const std::string& inPath, PartLock& ioLock)
{
    if (::mkdir(inPath.c_str(), S_IRWXU) != 0
        || !ioLock.HoldNew(::open(inPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))
        PMacFileSystemImp::ThrowSystemError(errno);
}

NamedAsTarget::NamedAsTarget(const std::string& inHidden, const std::string& inTarget)
{
    tTargetsOfParts.emplace_back(inHidden, inTarget);
}

NamedAsTarget::~NamedAsTarget()
{
    tTargetsOfParts.pop_back();
}

std::string ShownPath(const std::string& inPath)
{
    std::string shown = inPath;
    for (auto part = tTargetsOfParts.rbegin(); part != tTargetsOfParts.rend(); ++part) {
        const std::string& hidden = part->first;
        if (LiesIn(shown, hidden))
            shown = part->second + shown.substr(hidden.size());
    }
    return shown;
}

namespace {

// The space that the entry inName of the open folder and, for a folder, everything below it take on their
// file system, links not followed.
off_t SpaceTaken(int inFolder, const std::string& inName)
{
    struct stat status;
    if (::fstatat(inFolder, inName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    off_t taken = off_t(status.st_blocks) * 512;
    if (!S_ISDIR(status.st_mode))
        return taken;
    const int folder = ::openat(inFolder, inName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return taken;
    for (const Entry& entry : ReadEntries(::dup(folder)))
        taken += SpaceTaken(folder, entry.name);
    ::close(folder);
    return taken;
}

}  // namespace

std::string SpaceHeldByLeftParts(const std::string& inCopy)
{
    std::string grows = inCopy;
    for (const auto& part : tTargetsOfParts) {
        if (LiesIn(inCopy, part.first)) {
            grows = part.first;
            break;
        }
    }
    const std::string folderText = ParentText(grows);
    const PUNIXDescriptor folder(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return std::string();
    std::string named;
    for (const Entry& entry : ReadEntries(::dup(folder.Get()))) {
        Sibling sibling;
        if (entry.name == NameText(grows) || !ReadSibling(entry.name, sibling)
            || sibling.process == ::getpid() || travok::hidden::ProcessRuns(sibling.process))
            continue;
        char size[32];
        std::snprintf(size, sizeof size, "%.1f MiB",
                      double(SpaceTaken(folder.Get(), entry.name)) / (1 << 20));
        named += std::string(named.empty() ? "" : ", ") + "\"" + EscapedText(JoinText(folderText, entry.name))
                 + "\" (" + size + ")";
    }
    return named.empty() ? std::string()
                         : "Parts that interrupted operations left there hold space on it: " + named + ".";
}

WithinFolderCopy::WithinFolderCopy()
{
    ++tFolderCopies;
}

WithinFolderCopy::~WithinFolderCopy()
{
    --tFolderCopies;
}

std::vector<std::string> RemoveLeftoversIn(const std::string& inFolder, Depth inDepth,
                                           const std::vector<std::string>& inPrefixes,
                                           std::vector<std::string>& outRemained)
{
    std::vector<std::string> lines;
    // A link put in the folder's place leads to what is not the project's.
    const int folder = ::open(inFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return lines;
    RemoveLeftoversBelow(folder, inFolder, inDepth, inPrefixes, lines, outRemained);
    ::close(folder);
    return lines;
}

}  // namespace PMacHiddenParts

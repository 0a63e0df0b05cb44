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
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

using namespace PMacFileSupport;

namespace PMacHiddenParts {

namespace {

using travok::hidden::IsFittedFrom;
using travok::hidden::kHashLength;
using travok::hidden::kNameLimit;
using travok::hidden::PartClaim;

const char* const kHelperPrefixes[] = {kHandlerPrefix, kDownloadPrefix, kUploadPrefix};
// The parts that go when left over: copies that grew.
const char* const kGrowingTags[] = {"copying", "moving", "replacement", kDownloadingTag};
const char kWaitingTag[] = "replaced";
const char kHandlerRemovalPrefix[] = ".~#~_del_";
// A handler removal's name ends in "_" and these hexadecimal digits: a random number, the time it was
// made and the check of the name before it, eight each.
constexpr size_t kRemovalDigits = 24;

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

// What a part is, and so what becomes of it when it is left over.
enum class PartKind {
    kGrowing,         // a copy that grew: it goes
    kWaiting,         // an item that waited aside: it comes back where its name is free, else it goes
    kUnchecked,       // a moved source not yet checked against its copy: it comes back
    kRemoving,        // a moved source, checked, on its way out: its removal is finished
    kHandlerRemoval,  // a folder the file services were removing (".~#~_del_..."): its removal is finished
};

// A part of the project's operations, as its name tells it.
struct Sibling {
    std::string itemName;  // as fitted into the part's name; empty for a handler's removal
    PartKind kind = PartKind::kGrowing;
    pid_t process = 0;  // 0: the name gives none
    time_t made = 0;
};

// A handler's removal: ".~#~_del_<tail>_<random><made><check>".
bool ReadHandlerRemoval(const std::string& inName, Sibling& outSibling)
{
    const size_t underscore = inName.rfind('_');
    if (!StartsWith(inName, kHandlerRemovalPrefix) || underscore == std::string::npos
        || inName.size() - underscore - 1 != kRemovalDigits
        || inName.find_first_not_of("0123456789abcdef", underscore + 1) != std::string::npos
        || inName.compare(underscore + 17, 8, travok::hidden::CheckText(inName.substr(0, underscore + 17)))
               != 0)
        return false;
    outSibling = Sibling();
    outSibling.kind = PartKind::kHandlerRemoval;
    outSibling.made = time_t(std::strtoull(inName.substr(underscore + 9, 8).c_str(), nullptr, 16));
    return true;
}

bool ReadSibling(const std::string& inName, Sibling& outSibling)
{
    if (ReadHandlerRemoval(inName, outSibling))
        return true;
    travok::hidden::Sibling read;
    if (!travok::hidden::ReadSibling(inName, read))
        return false;
    if (read.tag == kWaitingTag) {
        outSibling.kind = PartKind::kWaiting;
    } else if (read.tag == kCheckingTag) {
        outSibling.kind = PartKind::kUnchecked;
    } else if (read.tag == kRemovingTag) {
        outSibling.kind = PartKind::kRemoving;
    } else {
        bool growing = false;
        for (const char* known : kGrowingTags)
            growing = growing || read.tag == known;
        if (!growing)
            return false;
        outSibling.kind = PartKind::kGrowing;
    }
    outSibling.itemName = read.itemName;
    outSibling.process = read.process;
    outSibling.made = read.made;
    return true;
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

// The name the item set aside had: one that stands in the folder and that the part was made for, else the
// part's own record of it when that is whole; empty when it cannot be told.
std::string AsideItemName(const std::string& inFitted, const std::vector<Entry>& inEntries)
{
    for (const Entry& entry : inEntries)
        if (!IsHiddenPart(entry.name) && IsFittedFrom(inFitted, entry.name))
            return entry.name;
    const bool shortened = inFitted.size() > kHashLength && inFitted[inFitted.size() - kHashLength] == '~';
    return shortened ? std::string() : inFitted;
}

// What became of a part that a collection claimed: the line that says so (empty when nothing could be
// done), what stayed of a removal it finished (as it lies then), and where an item set aside came back.
struct Collected {
    std::string line;
    std::vector<std::string> stayed;
    std::string back;
};

// The claimed part inName of the folder inText (whose items are inEntries) is settled as its kind asks; what
// could not be removed is added to outRemained.
Collected Collect(const std::string& inText, const std::string& inName, const Sibling& inPart,
                  const std::vector<Entry>& inEntries, std::vector<std::string>& outRemained)
{
    Collected collected;
    const std::string part = JoinText(inText, inName);
    switch (inPart.kind) {
    case PartKind::kGrowing:
    case PartKind::kHandlerRemoval:
        collected.line = RemovePart(part, outRemained);
        break;
    case PartKind::kWaiting: {
        // Its name cannot be told: it stays rather than be lost.
        const std::string item = AsideItemName(inPart.itemName, inEntries);
        if (item.empty())
            break;
        if (RenameNoReplace(part, JoinText(inText, item))) {
            collected.back = JoinText(inText, item);
            collected.line = "Put " + EscapedText(part) + " back as " + EscapedText(collected.back)
                             + kLeftByAnInterruption;
        } else if (errno == EEXIST) {
            // The item now there replaced it.
            collected.line = RemovePart(part, outRemained);
        }
        break;
    }
    case PartKind::kUnchecked: {
        // Never checked against its copy: it is the user's whole, under its name or beside it.
        const std::string item = AsideItemName(inPart.itemName, inEntries);
        const std::string back = BringBack(part, JoinText(inText, item.empty() ? inPart.itemName : item));
        if (back != part) {
            collected.back = back;
            collected.line =
                "Put " + EscapedText(part) + " back as " + EscapedText(back) + kLeftByAnInterruption;
        }
        break;
    }
    case PartKind::kRemoving:
        FinishRemoval(part, JoinText(inText, inPart.itemName), collected.stayed);
        if (collected.stayed.empty())
            collected.line = "Removed " + EscapedText(part) + kLeftByAnInterruption;
        break;
    }
    return collected;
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
            const PartClaim claim(inFolder, entry.name, sibling.process, sibling.made);
            if (!claim.Claimed())
                continue;
            const Collected collected = Collect(inText, entry.name, sibling, entries, outRemained);
            if (!collected.line.empty())
                ioLines.push_back(collected.line);
            for (const std::string& stays : collected.stayed)
                ioLines.push_back(PMacFileLeftBehind::RemainedOfInterruptedLine(stays));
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
    Sibling sibling;
    return StartsWith(inName, kDownloadPrefix) || StartsWith(inName, kUploadPrefix)
           || ReadSibling(inName, sibling);
}

std::string HandlerRemovalName(const std::string& inTail, uint32_t inRandom)
{
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08x%08x", unsigned(inRandom),
                  unsigned(uint32_t(std::time(nullptr))));
    const std::string named = kHandlerRemovalPrefix + inTail + "_" + digits;
    return named + travok::hidden::CheckText(named);
}

std::string SiblingFor(const std::string& inTarget, const char* inTag)
{
    for (;;) {
        const std::string sibling = JoinText(
            ParentText(inTarget), travok::hidden::PartName(NameText(inTarget), inTag, sSiblingCounter++));
        if (!Exists(sibling))
            return sibling;
    }
}

bool ClearLeftoversOf(const std::string& inTarget)
{
    if (tFolderCopies > 0)
        return false;
    const std::string folder = ParentText(inTarget);
    const PUNIXDescriptor open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open.Get() < 0)
        return false;
    const std::vector<std::string> back = ClearLeftoversIn(open.Get(), folder);
    return std::find(back.begin(), back.end(), inTarget) != back.end();
}

std::vector<std::string> ClearLeftoversIn(int inFolder, const std::string& inText)
{
    std::vector<std::string> cameBack;
    std::vector<std::string> remained;
    const std::vector<Entry> entries = ReadEntries(::dup(inFolder));
    for (const Entry& entry : entries) {
        Sibling sibling;
        if (!ReadSibling(entry.name, sibling))
            continue;
        const PartClaim claim(inFolder, entry.name, sibling.process, sibling.made);
        if (!claim.Claimed())
            continue;
        const Collected collected = Collect(inText, entry.name, sibling, entries, remained);
        PMacFileLeftBehind::TellRemainedOfInterrupted(collected.stayed);
        if (!collected.back.empty())
            cameBack.push_back(collected.back);
    }
    return cameBack;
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

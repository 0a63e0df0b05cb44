#include "foundation/core/PMacHiddenParts.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace PMacFileSupport;

namespace PMacHiddenParts {

namespace {

constexpr size_t kNameLimit = 255;
// "~" and 8 hexadecimal digits end a name that had to be shortened.
constexpr size_t kHashLength = 9;

const char* const kHelperPrefixes[] = {kHandlerPrefix, kDownloadPrefix, kUploadPrefix};
const char* const kGrowingTags[] = {"copying", "moving", "replacement"};
const char kWaitingTag[] = "replaced";

std::atomic<unsigned> sSiblingCounter{0};
thread_local int tFolderCopies = 0;

std::string HashText(const std::string& inName)
{
    // FNV-1a: the same name gives the same digits in every process.
    uint32_t hash = 2166136261u;
    for (const char byte : inName)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    char text[kHashLength + 1];
    std::snprintf(text, sizeof text, "~%08x", unsigned(hash));
    return text;
}

// Whether inFitted is what FittingName makes of inName.
bool IsFittedFrom(const std::string& inFitted, const std::string& inName)
{
    if (inFitted == inName)
        return true;
    if (inFitted.size() <= kHashLength || inFitted.size() >= inName.size())
        return false;
    const size_t head = inFitted.size() - kHashLength;
    return inFitted.compare(head, kHashLength, HashText(inName)) == 0
           && inName.compare(0, head, inFitted, 0, head) == 0;
}

bool StartsWith(const std::string& inText, const char* inStart)
{
    return inText.rfind(inStart, 0) == 0;
}

bool IsNumber(const std::string& inText)
{
    return !inText.empty() && inText.size() <= 10
           && inText.find_first_not_of("0123456789") == std::string::npos;
}

// A part of the file-system layer: "." + the item's name (fitted) + "." + tag + "-<process id>-<n>".
struct Sibling {
    std::string itemName;  // as fitted into the part's name
    bool waiting = false;  // an item that waits aside, not a copy that grows
    pid_t process = 0;
};

bool ReadSibling(const std::string& inName, Sibling& outSibling)
{
    const size_t dot = inName.rfind('.');
    if (inName.size() < 2 || inName[0] != '.' || dot == 0 || dot == std::string::npos)
        return false;
    const std::string tail = inName.substr(dot + 1);
    const size_t first = tail.find('-');
    const size_t second = first == std::string::npos ? first : tail.find('-', first + 1);
    if (second == std::string::npos)
        return false;
    const std::string tag = tail.substr(0, first);
    const std::string process = tail.substr(first + 1, second - first - 1);
    if (!IsNumber(process) || !IsNumber(tail.substr(second + 1))
        || std::strtoul(process.c_str(), nullptr, 10) > INT_MAX)
        return false;
    outSibling.waiting = tag == kWaitingTag;
    bool growing = false;
    for (const char* known : kGrowingTags)
        growing = growing || tag == known;
    if (!growing && !outSibling.waiting)
        return false;
    outSibling.itemName = inName.substr(1, dot - 1);
    outSibling.process = pid_t(std::strtoul(process.c_str(), nullptr, 10));
    return true;
}

bool Runs(pid_t inProcess)
{
    return inProcess > 0 && (::kill(inProcess, 0) == 0 || errno == EPERM);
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

void RemoveLeftoversBelow(int inFolder, const std::string& inText, Depth inDepth,
                          const std::vector<std::string>& inPrefixes, std::vector<std::string>& ioLines,
                          std::vector<std::string>& outRemained)
{
    const std::vector<Entry> entries = ReadEntries(::dup(inFolder));
    for (const Entry& entry : entries) {
        const std::string path = JoinText(inText, entry.name);
        Sibling sibling;
        if (ReadSibling(entry.name, sibling)) {
            if (Runs(sibling.process))
                continue;
            const std::string item =
                sibling.waiting ? WaitingItemName(sibling.itemName, entries) : std::string();
            if (sibling.waiting && item.empty())
                continue;  // its name cannot be told: it stays rather than be lost
            const std::string line = sibling.waiting ? PutBack(path, JoinText(inText, item), outRemained)
                                                     : RemovePart(path, outRemained);
            if (!line.empty())
                ioLines.push_back(line);
        } else if (StartsWithOneOf(entry.name, inPrefixes)) {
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
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%s-%d-%u", inTag, int(::getpid()), sSiblingCounter++);
        const std::string sibling = JoinText(
            ParentText(inTarget), FittingName(".", NameText(inTarget), std::string(suffix).size()) + suffix);
        if (!Exists(sibling))
            return sibling;
    }
}

void ClearLeftoversOf(const std::string& inTarget)
{
    if (tFolderCopies > 0)
        return;
    const std::string folder = ParentText(inTarget);
    const std::string name = NameText(inTarget);
    std::vector<std::string> remained;
    for (const Entry& entry : ReadEntries(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
        Sibling sibling;
        if (!ReadSibling(entry.name, sibling) || !IsFittedFrom(sibling.itemName, name)
            || Runs(sibling.process))
            continue;
        const std::string part = JoinText(folder, entry.name);
        if (sibling.waiting)
            PutBack(part, inTarget, remained);
        else
            RemovePart(part, remained);
    }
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

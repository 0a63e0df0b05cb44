#pragma once

// The names of the hidden parts that an operation keeps beside an item while it works:
// "." + the item's name (fitted into a name) + "." + a tag + "-<process id>-<n>". While it works on a
// part, the operation holds an exclusive lock (flock) on it, taken as soon as it made the part. A part
// whose process no longer runs and whose lock is free is the leftover of a killed operation, which the
// next operation on the item's name removes. The process id alone would not do: a process in another
// PID namespace sees none of ours, and a lock holds across namespaces and ends with its process. Neither
// reaches another machine on a shared file system (base/SharedFileSystems.h): there a part goes only once
// it has stayed unchanged for long. Header-only over the C library, so that the foundation library and the
// networking kit name and collect their parts the same way.

#include "base/SharedFileSystems.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace travok::hidden {

// The longest name a file system takes, in bytes.
inline constexpr std::size_t kNameLimit = 255;
// "~" and 8 hexadecimal digits end a name that had to be shortened.
inline constexpr std::size_t kHashLength = 9;

// "~" and the FNV-1a hash of the name: the same name gives the same digits in every process.
inline std::string HashText(const std::string& inName)
{
    uint32_t hash = 2166136261u;
    for (const char byte : inName)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    char text[kHashLength + 1];
    std::snprintf(text, sizeof text, "~%08x", unsigned(hash));
    return text;
}

// Whether inFitted is the name itself or its beginning shortened to end in its hash (see FittedName).
inline bool IsFittedFrom(const std::string& inFitted, const std::string& inName)
{
    if (inFitted == inName)
        return true;
    if (inFitted.size() <= kHashLength || inFitted.size() >= inName.size())
        return false;
    const std::size_t head = inFitted.size() - kHashLength;
    return inFitted.compare(head, kHashLength, HashText(inName)) == 0
           && inName.compare(0, head, inFitted, 0, head) == 0;
}

// inPrefix + inName where that leaves inRoom bytes free in a name; otherwise the name is cut where a
// UTF-8 character ends and gets its hash, so that long names sharing their beginning stay apart.
inline std::string FittedName(const std::string& inPrefix, const std::string& inName, std::size_t inRoom)
{
    const std::size_t room = kNameLimit - inRoom - inPrefix.size();
    if (inName.size() <= room)
        return inPrefix + inName;
    std::size_t cut = room - kHashLength;
    while (cut > 0 && (static_cast<unsigned char>(inName[cut]) & 0xC0) == 0x80)
        --cut;
    return inPrefix + inName.substr(0, cut) + HashText(inName);
}

// The suffix of a part: "." + tag + "-<process id>-<n>".
inline std::string SiblingSuffix(const char* inTag, pid_t inProcess, unsigned inNumber)
{
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%s-%d-%u", inTag, int(inProcess), inNumber);
    return suffix;
}

// A part's name read back.
struct Sibling {
    std::string itemName;  // as fitted into the part's name
    std::string tag;
    pid_t process = 0;
};

inline bool IsDecimal(const std::string& inText)
{
    return !inText.empty() && inText.size() <= 10
           && inText.find_first_not_of("0123456789") == std::string::npos;
}

// False for a name that is no part's.
inline bool ReadSibling(const std::string& inName, Sibling& outSibling)
{
    const std::size_t dot = inName.rfind('.');
    if (inName.size() < 2 || inName[0] != '.' || dot == 0 || dot == std::string::npos)
        return false;
    const std::string tail = inName.substr(dot + 1);
    const std::size_t first = tail.find('-');
    const std::size_t second = first == std::string::npos ? first : tail.find('-', first + 1);
    if (second == std::string::npos)
        return false;
    const std::string process = tail.substr(first + 1, second - first - 1);
    if (!IsDecimal(process) || !IsDecimal(tail.substr(second + 1))
        || std::strtoul(process.c_str(), nullptr, 10) > INT_MAX)
        return false;
    outSibling.itemName = inName.substr(1, dot - 1);
    outSibling.tag = tail.substr(0, first);
    outSibling.process = pid_t(std::strtoul(process.c_str(), nullptr, 10));
    return true;
}

// Whether the process still runs (one of another user's too).
inline bool ProcessRuns(pid_t inProcess)
{
    return inProcess > 0 && (::kill(inProcess, 0) == 0 || errno == EPERM);
}

// Takes the lock of a part that the caller has just made, open as inPart, for as long as the descriptor
// (or a duplicate of it) stays open. False when a collector took the part between its making and the
// lock: it removes the part, which is not the caller's to use any more. Where the file system has no
// locks the part goes unlocked, and collectors judge it by its process alone.
inline bool HoldNewPart(int inPart)
{
    if (::flock(inPart, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    struct stat status;
    return ::fstat(inPart, &status) == 0 && status.st_nlink > 0;
}

// A part of the open folder that a collector found, claimed when no operation works on it any more:
// its process does not run (as far as this process can see) and its lock is free, or, for a part that
// cannot be locked (a link, a pipe, one this process may not open, a file system without locks), its
// process alone does not run. On a file system that other machines may reach, whose processes and locks
// this one cannot see, the part must also have stayed unchanged for long. The lock of a claimed part stays
// taken while the claim lives, so that the part is removed or put back before any other collector can claim
// it.
class PartClaim {
public:
    PartClaim(int inFolder, const std::string& inName, pid_t inProcess)
    {
        if (ProcessRuns(inProcess)
            || (travok::shared::MayBeSharedWithOtherMachines(inFolder)
                && !travok::shared::HasStayedQuiet(inFolder, inName.c_str())))
            return;
        struct stat named;
        if (::fstatat(inFolder, inName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // Only what cannot change by being opened: never a device or a pipe.
        if (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
            mClaimed = true;
            return;
        }
        mPart = ::openat(inFolder, inName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (mPart < 0 && errno == EACCES && S_ISREG(named.st_mode))
            mPart = ::openat(inFolder, inName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (mPart < 0) {
            mClaimed = errno != ENOENT;
            return;
        }
        if (::flock(mPart, LOCK_EX | LOCK_NB) != 0) {
            mClaimed = errno != EWOULDBLOCK;
            return;
        }
        // Still the item under the name, and not removed by a collector that held it before.
        struct stat locked;
        mClaimed = ::fstat(mPart, &locked) == 0 && locked.st_nlink > 0
                   && ::fstatat(inFolder, inName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
                   && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
    }
    ~PartClaim()
    {
        if (mPart >= 0)
            ::close(mPart);
    }
    PartClaim(const PartClaim&) = delete;
    PartClaim& operator=(const PartClaim&) = delete;

    bool Claimed() const { return mClaimed; }

private:
    int mPart = -1;
    bool mClaimed = false;
};

}  // namespace travok::hidden

#pragma once

// The names of the hidden parts that an operation keeps beside an item while it works:
// "." + the item's name (fitted into a name) + "." + a tag + "-<process id>-<n>-<made>-<check>", where
// <made> is the time it was made (seconds since 1970) and <check> eight hexadecimal digits of a hash of
// the rest, by which a collector tells the project's parts from the user's items that only look like
// them. While it works on a part, the operation holds an exclusive lock (flock) on it, taken as soon as it
// made the part (before it renamed an item into a part). A part whose lock is free is the leftover of a
// killed operation, which the next operation in its folder removes: the lock, not the process id, tells,
// as a process id of an ended operation may be another process's now, and a process in another PID
// namespace sees none of ours. Neither reaches another machine on a shared file system
// (base/SharedFileSystems.h): there a part goes only once it was made long ago and has stayed unchanged
// for long. Header-only over the C library, so that the foundation library and the networking kit name
// and collect their parts the same way.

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
#include <ctime>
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

// Eight hexadecimal digits of a hash of the text, salted so that no other program's names share them.
inline std::string CheckText(const std::string& inText)
{
    uint32_t hash = 2166136261u;
    for (const char byte : "travok part\n" + inText)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(hash));
    return text;
}

// The suffix of the part of the item named inFitted: "." + tag + "-<process id>-<n>-<made>-<check>".
inline std::string SiblingSuffix(const std::string& inFitted, const char* inTag, pid_t inProcess,
                                 unsigned inNumber, time_t inMade)
{
    char fields[96];
    std::snprintf(fields, sizeof fields, "%s-%d-%u-%lld", inTag, int(inProcess), inNumber,
                  static_cast<long long>(inMade));
    return std::string(".") + fields + "-" + CheckText(inFitted + "." + fields);
}

// The name of a part of the item inName made now by this process, its inNumber-th.
inline std::string PartName(const std::string& inName, const char* inTag, unsigned inNumber,
                            pid_t inProcess = ::getpid(), time_t inMade = std::time(nullptr))
{
    const std::size_t room = SiblingSuffix(std::string(), inTag, inProcess, inNumber, inMade).size();
    const std::string fitted = FittedName(".", inName, room).substr(1);
    return "." + fitted + SiblingSuffix(fitted, inTag, inProcess, inNumber, inMade);
}

// A part's name read back.
struct Sibling {
    std::string itemName;  // as fitted into the part's name
    std::string tag;
    pid_t process = 0;
    time_t made = 0;
};

inline bool IsDecimal(const std::string& inText)
{
    return !inText.empty() && inText.size() <= 19
           && inText.find_first_not_of("0123456789") == std::string::npos;
}

// False for a name that is no part's: one that is not of the form, or whose check does not hold.
inline bool ReadSibling(const std::string& inName, Sibling& outSibling)
{
    const std::size_t dot = inName.rfind('.');
    if (inName.size() < 2 || inName[0] != '.' || dot == 0 || dot == std::string::npos)
        return false;
    const std::string tail = inName.substr(dot + 1);
    std::size_t dashes[4];
    std::size_t at = 0;
    for (std::size_t& dash : dashes) {
        dash = tail.find('-', at);
        if (dash == std::string::npos)
            return false;
        at = dash + 1;
    }
    const std::string process = tail.substr(dashes[0] + 1, dashes[1] - dashes[0] - 1);
    const std::string number = tail.substr(dashes[1] + 1, dashes[2] - dashes[1] - 1);
    const std::string made = tail.substr(dashes[2] + 1, dashes[3] - dashes[2] - 1);
    if (!IsDecimal(process) || process.size() > 10 || !IsDecimal(number) || number.size() > 10
        || !IsDecimal(made) || std::strtoull(process.c_str(), nullptr, 10) > INT_MAX
        || tail.compare(dashes[3] + 1, std::string::npos,
                        CheckText(inName.substr(1, dot - 1) + "." + tail.substr(0, dashes[3])))
               != 0)
        return false;
    outSibling.itemName = inName.substr(1, dot - 1);
    outSibling.tag = tail.substr(0, dashes[0]);
    outSibling.process = pid_t(std::strtoul(process.c_str(), nullptr, 10));
    outSibling.made = time_t(std::strtoll(made.c_str(), nullptr, 10));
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

// How long a part made by a process that still runs is left alone whatever its lock: the moment between
// its making and its lock.
inline constexpr time_t kMakingSeconds = 60;

// A part of the open folder that a collector found, made at inMade by the process inProcess (0: a part
// that names none), claimed when no operation works on it any more: its lock is free, or, for a part that
// cannot be locked (a link, one this process may not open, a file system without locks), its process
// does not run (as far as this process can see). On a file system that other machines may reach, whose
// processes and locks this one cannot see, the part must also have been made long ago (its name says
// when: sshfs reports a change time that a rename never moves) and stayed unchanged for long. The lock of
// a claimed part stays taken while the claim lives, so that the part is removed or put back before any
// other collector can claim it.
class PartClaim {
public:
    PartClaim(int inFolder, const std::string& inName, pid_t inProcess, time_t inMade)
    {
        const time_t now = std::time(nullptr);
        const bool shared = travok::shared::MayBeSharedWithOtherMachines(inFolder);
        if ((shared
             && (inMade + travok::shared::kQuietSeconds > now
                 || !travok::shared::HasStayedQuiet(inFolder, inName.c_str())))
            || (now - inMade < kMakingSeconds && ProcessRuns(inProcess)))
            return;
        struct stat named;
        if (::fstatat(inFolder, inName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // Only what cannot change by being opened: never a device or a pipe.
        if (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
            mClaimed = !ProcessRuns(inProcess);
            return;
        }
        mPart = ::openat(inFolder, inName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (mPart < 0 && errno == EACCES && S_ISREG(named.st_mode))
            mPart = ::openat(inFolder, inName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (mPart < 0) {
            mClaimed = errno != ENOENT && !ProcessRuns(inProcess);
            return;
        }
        if (::flock(mPart, LOCK_EX | LOCK_NB) != 0) {
            mClaimed = errno != EWOULDBLOCK && !ProcessRuns(inProcess);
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

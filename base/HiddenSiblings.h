#pragma once

// The names of the hidden parts that an operation keeps beside an item while it works:
// "." + the item's name (fitted into a name) + "." + a tag + "-<process id>-<n>". A part whose process
// no longer runs is the leftover of a killed operation, which the next operation on the item's name
// removes. Header-only over the C library, so that the foundation library and the networking kit name
// and collect their parts the same way.

#include <signal.h>
#include <sys/types.h>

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

}  // namespace travok::hidden

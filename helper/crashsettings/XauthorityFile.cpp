/*
 * Reads the Xauthority file as a run of entries: a big-endian 16-bit family, then four
 * length-prefixed byte strings (address, display number, name, data). EntryReader buffers the
 * descriptor, and ReadEntry takes the fields in that order. FindXauthorityEntry opens the file,
 * reads entries until the file ends or an entry is cut short, and closes the descriptor on each
 * return.
 */
#include "helper/crashsettings/XauthorityFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Reads a file front to back in large pieces: a file of many thousand entries (one for every host
// a user ever reached) is read whole, in little time and memory.
class EntryReader {
public:
    // mAt and mFilled start equal, so the first Take fills the buffer before copying anything.
    explicit EntryReader(int inFile) : mFile(inFile), mBuffer(64 * 1024) {}

    bool Card16(unsigned& outValue)
    {
        std::string bytes;
        if (!Take(2, bytes))
            return false;
        // Big-endian: the bytes 0x01 0x00 give 256, kXauFamilyLocal.
        outValue = unsigned(uint8_t(bytes[0])) << 8 | uint8_t(bytes[1]);
        return true;
    }

    bool Counted(std::string& outText)
    {
        unsigned length = 0;
        // A length reaches at most 65535; when Card16 fails, Take is never reached.
        return Card16(length) && Take(length, outText);
    }

private:
    bool Take(size_t inLength, std::string& outBytes)
    {
        outBytes.clear();
        // One piece can span several refills; a zero length returns true with empty text.
        while (outBytes.size() < inLength) {
            if (mAt == mFilled && !Fill())
                return false;
            // With 5 bytes wanted and 3 left in the buffer, 3 are taken now and 2 after the next
            // Fill.
            const size_t part = std::min(inLength - outBytes.size(), mFilled - mAt);
            outBytes.append(mBuffer.data() + mAt, part);
            mAt += part;
        }
        return true;
    }

    bool Fill()
    {
        ssize_t part = 0;
        do
            part = ::read(mFile, mBuffer.data(), mBuffer.size());
        while (part < 0 && errno == EINTR);
        mAt = 0;
        // End of file and a read error both leave the buffer empty, so Take fails and the scan
        // stops at that entry.
        mFilled = part > 0 ? size_t(part) : 0;
        return part > 0;
    }

    int mFile;
    std::vector<char> mBuffer;
    size_t mAt = 0;
    size_t mFilled = 0;
};

struct Entry {
    unsigned family = 0;
    std::string address, number, name, data;
};

bool ReadEntry(EntryReader& ioReader, Entry& outEntry)
{
    return ioReader.Card16(outEntry.family) && ioReader.Counted(outEntry.address)
           && ioReader.Counted(outEntry.number) && ioReader.Counted(outEntry.name)
           && ioReader.Counted(outEntry.data);
}

// Only a regular file: a variable that names a pipe or a device must not hold the start.
int OpenRegularFile(const std::string& inPath)
{
    if (inPath.empty())
        return -1;
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; the fstat check then
    // rejects it.
    const int file = ::open(inPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat status = {};
    if (file >= 0 && (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(file);
        return -1;
    }
    return file;
}

}  // namespace

std::string XauthorityPath()
{
    if (const char* file = std::getenv("XAUTHORITY"))
        return file;
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + "/.Xauthority" : std::string();
}

XauthorityEntry FindXauthorityEntry(const std::string& inPath, unsigned inFamily,
                                    const std::string& inAddress, const std::string& inDisplayNumber)
{
    const int file = OpenRegularFile(inPath);
    if (file < 0)
        return {};
    EntryReader reader(file);
    XauthorityEntry cookie;
    for (Entry entry; ReadEntry(reader, entry);) {
        // The wild family matches every address, and an empty number (checked next) matches every
        // display.
        const bool addressMatches =
            entry.family == kXauFamilyWild || (entry.family == inFamily && entry.address == inAddress);
        if (!addressMatches || !(entry.number.empty() || entry.number == inDisplayNumber))
            continue;
        // The X library prefers this proof to a cookie wherever the file holds one.
        if (entry.name == kXdmAuthorization) {
            ::close(file);
            return {entry.name, entry.data};
        }
        // Only the first cookie is kept; the scan goes on in case an XDM-AUTHORIZATION-1 entry
        // follows.
        if (entry.name == kMitMagicCookie && cookie.name.empty())
            cookie = {entry.name, entry.data};
    }
    ::close(file);
    return cookie;
}

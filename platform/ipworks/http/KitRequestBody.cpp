#include "platform/ipworks/http/KitRequestBody.h"

#include "base/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace IPWorksKit {

namespace {

std::string Describe(const std::string& inWhat, const std::string& inPath)
{
    return inWhat + " " + inPath + ": " + std::strerror(errno);
}

// What a path names when it is no regular file, as the error says it.
const char* KindOf(mode_t inMode)
{
    if (S_ISFIFO(inMode))
        return "a named pipe";
    if (S_ISDIR(inMode))
        return "a folder";
    if (S_ISCHR(inMode) || S_ISBLK(inMode))
        return "a device";
    if (S_ISSOCK(inMode))
        return "a socket";
    return "of an unknown kind";
}

void RefuseUnlessRegular(const std::string& inPath, const struct stat& inStatus)
{
    if (!S_ISREG(inStatus.st_mode))
        throw RequestFileError("Cannot send " + inPath + ": it is " + KindOf(inStatus.st_mode)
                               + ", not a regular file");
}

std::string FileName(const std::string& inPath)
{
    const std::string::size_type slash = inPath.rfind('/');
    return slash == std::string::npos ? inPath : inPath.substr(slash + 1);
}

// Names in a part header: quotes and line ends would end the header early, so they are written
// percent-encoded, as browsers send them.
std::string Quoted(const std::string& inName)
{
    std::string quoted = "\"";
    for (char c : inName) {
        if (c == '"')
            quoted += "%22";
        else if (c == '\r')
            quoted += "%0D";
        else if (c == '\n')
            quoted += "%0A";
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string NewBoundary()
{
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string boundary = "----TravokFormBoundary";
    for (int i = 0; i < 24; ++i)
        boundary += "0123456789abcdef"[digit(random)];
    return boundary;
}

class TextBody : public RequestBody {
public:
    explicit TextBody(std::string inBytes) { AddText(std::move(inBytes)); }
};

class FileBody : public RequestBody {
public:
    explicit FileBody(const std::string& inPath) { AddFile(inPath); }
};

}  // namespace

RequestBody::~RequestBody()
{
    for (const Segment& segment : mSegments) {
        if (segment.file >= 0)
            close(segment.file);
    }
}

void RequestBody::AddFile(const std::string& inPath)
{
    // Checked before it is opened: opening a pipe without a writer blocks, opening a device may act
    // on it.
    struct stat status {};
    if (stat(inPath.c_str(), &status) != 0)
        throw RequestFileError(Describe("Cannot open", inPath));
    RefuseUnlessRegular(inPath, status);
    Segment segment;
    segment.path = inPath;
    // Without waiting, and checked again: the path may name something else by now.
    segment.file = open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (segment.file < 0)
        throw RequestFileError(Describe("Cannot open", inPath));
    // Taken once any later save would show in its stamp.
    if (!travok::FileStamp::SettledStatus(segment.file, status)) {
        const std::string failure = Describe("Cannot read", inPath);
        close(segment.file);
        throw RequestFileError(failure);
    }
    if (!S_ISREG(status.st_mode)) {
        close(segment.file);
        RefuseUnlessRegular(inPath, status);
    }
    segment.taken = travok::FileStamp(status);
    segment.size = status.st_size;
    mSize += segment.size;
    mSegments.push_back(std::move(segment));
}

void RequestBody::AddText(std::string inText)
{
    if (inText.empty())
        return;
    Segment segment;
    segment.size = static_cast<int64_t>(inText.size());
    segment.text = std::move(inText);
    mSize += segment.size;
    mSegments.push_back(std::move(segment));
}

std::size_t RequestBody::Read(char* outBytes, std::size_t inCount)
{
    std::size_t filled = 0;
    int64_t start = 0;
    for (const Segment& segment : mSegments) {
        const int64_t end = start + segment.size;
        if (mOffset < end) {
            const std::size_t read =
                ReadSegment(segment, mOffset - start, outBytes + filled, inCount - filled);
            filled += read;
            mOffset += static_cast<int64_t>(read);
            // A full buffer, or a short read: the rest of this segment comes first next time.
            if (mOffset < end || filled == inCount)
                break;
        }
        start = end;
    }
    // The last bytes complete the body for the peer: they go only with every file as it was taken.
    if (filled > 0 && mOffset == mSize)
        CheckFilesUnchanged();
    return filled;
}

void RequestBody::CheckFilesUnchanged() const
{
    for (const Segment& segment : mSegments) {
        // The path, not the open file: a save that renames a new file over it counts as a change.
        if (segment.file >= 0 && !travok::FileStamp::HoldsSameContent(segment.path.c_str(), segment.taken))
            throw RequestFileError("Cannot send " + segment.path + ": it changed while it was sent");
    }
}

std::size_t RequestBody::ReadSegment(const Segment& inSegment, int64_t inStart, char* outBytes,
                                     std::size_t inCount)
{
    const std::size_t wanted = static_cast<std::size_t>(std::min<int64_t>(inSegment.size - inStart, inCount));
    if (inSegment.file < 0) {
        std::memcpy(outBytes, inSegment.text.data() + inStart, wanted);
        return wanted;
    }
    for (;;) {
        const ssize_t read = pread(inSegment.file, outBytes, wanted, inStart);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            throw RequestFileError(Describe("Cannot read", inSegment.path));
        // The size went into the request's head: a file that shrank cannot be sent.
        if (read == 0)
            throw RequestFileError("Cannot send " + inSegment.path
                                   + ": the file got shorter while it was sent");
        return static_cast<std::size_t>(read);
    }
}

std::unique_ptr<RequestBody> MakeTextBody(std::string inBytes)
{
    return std::make_unique<TextBody>(std::move(inBytes));
}

std::unique_ptr<RequestBody> MakeFileBody(const std::string& inPath)
{
    return std::make_unique<FileBody>(inPath);
}

MultipartBody::MultipartBody(const Pairs& inFields, const Pairs& inFiles) : mBoundary(NewBoundary())
{
    for (const auto& [name, value] : inFields) {
        AddText("--" + mBoundary + "\r\nContent-Disposition: form-data; name=" + Quoted(name) + "\r\n\r\n"
                + value + "\r\n");
    }
    for (const auto& [name, path] : inFiles) {
        AddText("--" + mBoundary + "\r\nContent-Disposition: form-data; name=" + Quoted(name) + "; filename="
                + Quoted(FileName(path)) + "\r\nContent-Type: application/octet-stream\r\n\r\n");
        AddFile(path);
        AddText("\r\n");
    }
    AddText("--" + mBoundary + "--\r\n");
}

}  // namespace IPWorksKit

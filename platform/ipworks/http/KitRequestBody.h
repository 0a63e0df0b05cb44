#pragma once

#include "base/FileStamp.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace IPWorksKit {

// A file of a request body that cannot be opened or read (kit result 302).
class RequestFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of a request, read piece by piece while it is sent: files are streamed, never held in
// memory. The size is fixed when the body is made. Each file goes out as the one state it had when the
// body was made: before the body's last bytes are given out, every file is checked, and one that was
// written, replaced or removed meanwhile fails the body, so that the peer never gets it complete.
class RequestBody {
public:
    virtual ~RequestBody();

    int64_t Size() const { return mSize; }
    // Fills up to inCount bytes and returns how many; 0 at the end.
    std::size_t Read(char* outBytes, std::size_t inCount);
    // Back to the first byte, for a body that is sent again.
    void Rewind() { mOffset = 0; }

protected:
    // A piece of the body: text of its own, or a range of an open file.
    struct Segment {
        std::string text;
        int file = -1;
        std::string path;
        int64_t size = 0;
        travok::FileStamp taken;  // the file as the body took it
    };

    RequestBody() = default;
    // Adds a segment that holds the whole content of the file; throws RequestFileError.
    void AddFile(const std::string& inPath);
    void AddText(std::string inText);

private:
    // Throws RequestFileError naming the first file that is no longer as it was taken.
    void CheckFilesUnchanged() const;
    std::size_t ReadSegment(const Segment& inSegment, int64_t inStart, char* outBytes, std::size_t inCount);

    std::vector<Segment> mSegments;
    int64_t mSize = 0;
    int64_t mOffset = 0;
};

// A body held in memory.
std::unique_ptr<RequestBody> MakeTextBody(std::string inBytes);
// The content of one file; throws RequestFileError.
std::unique_ptr<RequestBody> MakeFileBody(const std::string& inPath);

// A multipart/form-data body: the form fields, then the files, each file as a part named by the
// caller with the file's own name.
class MultipartBody : public RequestBody {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // inFiles holds (part name, local path) pairs; throws RequestFileError.
    MultipartBody(const Pairs& inFields, const Pairs& inFiles);

    // The value of the Content-Type header.
    std::string ContentType() const { return "multipart/form-data; boundary=" + mBoundary; }

private:
    std::string mBoundary;
};

}  // namespace IPWorksKit

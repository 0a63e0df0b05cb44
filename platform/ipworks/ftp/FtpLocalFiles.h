#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace IPWorksKit {

// The local file an upload reads, from a restart offset on.
class FtpUploadSource {
public:
    // Throws FtpFailure when the file cannot be opened or is shorter than the offset.
    FtpUploadSource(const std::string& inPath, int64_t inOffset);
    ~FtpUploadSource();
    FtpUploadSource(const FtpUploadSource&) = delete;
    FtpUploadSource& operator=(const FtpUploadSource&) = delete;

    // Up to inCapacity bytes; 0 at the end.
    std::size_t Read(char* outBytes, std::size_t inCapacity);
    int64_t Size() const { return mSize; }

private:
    std::string mPath;
    int mFile = -1;
    int64_t mSize = 0;
};

// The local file a download writes. A fresh download goes into a temporary file beside the target
// that takes the target's name only when the whole file has arrived, so a failed download never
// leaves a partial file under that name. A download from a restart offset continues the target
// itself, which must already hold at least that many bytes.
class FtpDownloadTarget {
public:
    // Throws FtpFailure when the target exists and inOverwrite is off, or cannot be written.
    FtpDownloadTarget(const std::string& inPath, bool inOverwrite, int64_t inOffset);
    // Removes the temporary file unless Commit ran.
    ~FtpDownloadTarget();
    FtpDownloadTarget(const FtpDownloadTarget&) = delete;
    FtpDownloadTarget& operator=(const FtpDownloadTarget&) = delete;

    void Write(const char* inBytes, std::size_t inCount);
    // Gives the finished file its name (with the permissions the process's umask gives new files).
    void Commit();

private:
    std::string mPath;
    std::string mTemporary;  // empty when the target itself is written
    bool mOverwrite;
    int mFile = -1;
};

}  // namespace IPWorksKit

/*
 * Wraps the local side of FTP transfers in POSIX file descriptors. FtpUploadSource opens a regular
 * file, records its size and seeks to the restart offset, then hands out chunks through Read until
 * Read returns 0. FtpDownloadTarget either reopens the existing target at the restart offset or
 * writes a new temporary file beside it. Write stores every byte it is given, and Commit settles
 * the data, gives a temporary file its final mode and name, and syncs the folder. Failures throw
 * FtpFailure with a local-file code and a reason built from errno.
 */
#include "platform/ipworks/ftp/FtpLocalFiles.h"

#include "platform/ipworks/KitLocalFiles.h"
#include "platform/ipworks/ftp/FtpResultCodes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace IPWorksKit {

namespace {

std::string Reason(const std::string& inWhat, const std::string& inPath)
{
    // Reads errno when it is called, so it must come straight after the failing system call,
    // before anything else can change errno.
    return inWhat + " " + inPath + ": " + std::strerror(errno);
}

}  // namespace

FtpUploadSource::FtpUploadSource(const std::string& inPath, int64_t inOffset) : mPath(inPath)
{
    mFile = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (mFile < 0)
        throw FtpFailure(FtpCode::kLocalFileUnreadable, Reason("Unable to open the local file", inPath));
    struct stat info {};
    if (fstat(mFile, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The descriptor is closed here because a constructor that throws never runs the
        // destructor.
        close(mFile);
        throw FtpFailure(FtpCode::kLocalFileUnreadable, "The local file is not a regular file: " + inPath);
    }
    mSize = info.st_size;
    // An offset equal to the size is allowed and makes the first Read return 0; a negative offset
    // makes lseek fail.
    if (inOffset > mSize || lseek(mFile, inOffset, SEEK_SET) < 0) {
        close(mFile);
        throw FtpFailure(FtpCode::kLocalFile, "The restart offset lies beyond the end of " + inPath);
    }
}

FtpUploadSource::~FtpUploadSource()
{
    close(mFile);
}

std::size_t FtpUploadSource::Read(char* outBytes, std::size_t inCapacity)
{
    for (;;) {
        const ssize_t count = read(mFile, outBytes, inCapacity);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        // A read cut short by a signal is retried; any other failure throws.
        if (errno != EINTR)
            throw FtpFailure(FtpCode::kLocalFile, Reason("Unable to read the local file", mPath));
    }
}

FtpDownloadTarget::FtpDownloadTarget(const std::string& inPath, bool inOverwrite, int64_t inOffset)
    : mPath(inPath), mOverwrite(inOverwrite)
{
    if (inPath.empty())
        throw FtpFailure(FtpCode::kLocalFileUnwritable, "No local file is given");
    if (inOffset > 0) {
        // Without O_CREAT a missing file fails here, and O_NOFOLLOW refuses a symbolic link as the
        // last part of the path.
        mFile = open(inPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat info {};
        if (mFile < 0 || fstat(mFile, &info) != 0)
            throw FtpFailure(FtpCode::kLocalFileUnwritable, Reason("Unable to open the local file", inPath));
        // Bytes past the offset are cut off so the file ends where the download resumes: a
        // 1000-byte file with offset 600 is cut to 600 bytes and written from there.
        if (info.st_size < inOffset || ftruncate(mFile, inOffset) != 0
            || lseek(mFile, inOffset, SEEK_SET) < 0) {
            close(mFile);
            throw FtpFailure(FtpCode::kLocalFile,
                             "The local file holds fewer bytes than the restart offset: " + inPath);
        }
        return;
    }
    struct stat existing {};
    // lstat also reports a dangling symbolic link, so one at the path counts as an existing file.
    if (!inOverwrite && lstat(inPath.c_str(), &existing) == 0)
        throw FtpFailure(FtpCode::kLocalFileExists, "The local file exists and Overwrite is off: " + inPath);
    mFile = CreateFileBeside(inPath, mTemporary);
    if (mFile < 0)
        throw FtpFailure(FtpCode::kLocalFileUnwritable, Reason("Unable to create a file beside", inPath));
}

FtpDownloadTarget::~FtpDownloadTarget()
{
    if (mFile >= 0)
        close(mFile);
    // Commit clears the temporary name after the rename, so only an unfinished download is
    // unlinked here.
    if (!mTemporary.empty())
        unlink(mTemporary.c_str());
}

void FtpDownloadTarget::Write(const char* inBytes, std::size_t inCount)
{
    while (inCount > 0) {
        const ssize_t written = write(mFile, inBytes, inCount);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes throws too, so the loop cannot spin without progress.
        if (written <= 0)
            throw FtpFailure(FtpCode::kLocalFile, Reason("Unable to write the local file", mPath));
        inBytes += written;
        inCount -= static_cast<std::size_t>(written);
    }
}

void FtpDownloadTarget::Commit()
{
    const int file = mFile;
    // The descriptor is taken from the member before any step can throw, so the destructor no
    // longer closes it.
    mFile = -1;
    if (mTemporary.empty()) {
        if (!SettleFile(file))
            throw FtpFailure(FtpCode::kLocalFile, Reason("Unable to write the local file", mPath));
        return;
    }
    // mkostemp made the file 0600; the finished download gets what a new file would get.
    if (fchmod(file, NewFileMode()) != 0 || !SettleFile(file))
        throw FtpFailure(FtpCode::kLocalFile, Reason("Unable to finish the local file", mPath));
    // Without Overwrite the rename refuses an existing target, which also catches a file that
    // appeared after the constructor's lstat check.
    const unsigned flags = mOverwrite ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, mTemporary.c_str(), AT_FDCWD, mPath.c_str(), flags) != 0) {
        if (errno == EEXIST)
            throw FtpFailure(FtpCode::kLocalFileExists,
                             "The local file exists and Overwrite is off: " + mPath);
        throw FtpFailure(FtpCode::kLocalFileUnwritable, Reason("Unable to create the local file", mPath));
    }
    mTemporary.clear();
    // Done only once its name is on the disk: until then a power loss leaves it under its hidden name.
    if (!SyncFolderOf(mPath))
        throw FtpFailure(FtpCode::kLocalFile,
                         Reason("Unable to put the local file's name on the disk", mPath));
}

}  // namespace IPWorksKit

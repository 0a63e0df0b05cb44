/*
 * Streams a response body into a temporary file made beside the target and puts it in place only
 * on Commit, so a failed download leaves the target untouched. Before bytes are written, CheckRoom
 * makes sure a reserve stays free on the target's file system, reading the disk only when its byte
 * budget mRoom runs out. Open happens lazily on the first Write or on Commit. The destructor
 * removes the temporary file of any download that was not committed.
 */
#include "platform/ipworks/http/KitResponseFile.h"

#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/KitLocalFiles.h"

#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace IPWorksKit {

namespace {

namespace Result = IPWorks::HTTPResult;

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kLeastDefaultReserve = 1024 * kMiB;
constexpr int64_t kDefaultReservePercent = 5;
// The disk is looked at again after this many bytes at most, so that what others write counts too.
constexpr int64_t kLookAgainBytes = 8 * kMiB;

struct DiskSpace {
    // f_bavail leaves out the blocks kept for the superuser, so this can be less than what root
    // sees as free.
    int64_t free = 0;  // what an unprivileged writer may still use
    int64_t total = 0;
};

bool ReadDiskSpace(const std::string& inFolder, DiskSpace& outSpace)
{
    struct statvfs disk {};
    if (statvfs(inFolder.c_str(), &disk) != 0)
        return false;
    outSpace.free = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
    outSpace.total = static_cast<int64_t>(disk.f_blocks) * static_cast<int64_t>(disk.f_frsize);
    return true;
}

// A negative setting asks for the default reserve: the larger of 1 GiB and 5% of the disk. For
// example, a disk of 102400 MiB gives 5120 MiB; one of 8192 MiB gives 1024 MiB.
int64_t ReserveBytes(int inReserveMiB, const DiskSpace& inSpace)
{
    if (inReserveMiB >= 0)
        return inReserveMiB * kMiB;
    // Dividing before multiplying keeps the product in range for any disk size.
    return std::max(kLeastDefaultReserve, inSpace.total / 100 * kDefaultReservePercent);
}

}  // namespace

ResponseFile::ResponseFile(const std::string& inTarget, int inReserveMiB)
    : mTarget(inTarget), mFolder(FolderOfPath(inTarget)), mReserveMiB(inReserveMiB)
{}

ResponseFile::~ResponseFile()
{
    if (mFile >= 0)
        close(mFile);
    if (!mTemporary.empty())
        unlink(mTemporary.c_str());
}

Outcome ResponseFile::CheckAnnounced(int64_t inLength)
{
    // A missing or zero length gives nothing to check ahead; the bytes are still checked as they
    // are written.
    if (inLength <= 0)
        return Outcome();
    const Outcome room = CheckRoom(inLength);
    // The body is counted again as it is written.
    if (!room.Failed())
        mRoom += inLength;
    return room;
}

Outcome ResponseFile::CheckRoom(int64_t inCount)
{
    // A reserve of 0 turns every check off, including the look at the disk.
    if (mReserveMiB == 0)
        return Outcome();
    // The disk is read only when the budget cannot cover this write.
    if (inCount > mRoom) {
        DiskSpace space;
        if (!ReadDiskSpace(mFolder, space))
            return Failure(Result::kResponseFile, "Could not open file " + mTarget);
        const int64_t reserve = ReserveBytes(mReserveMiB, space);
        const int64_t left = space.free - inCount;
        // More than is free: what would be left says nothing, the sizes do.
        if (left < 0)
            return Outcome{Result::kDiskSpace, "it needs " + std::to_string((inCount + kMiB - 1) / kMiB)
                                                   + " MiB, only " + std::to_string(space.free / kMiB)
                                                   + " MiB are free on " + mFolder + ", and "
                                                   + std::to_string(reserve / kMiB) + " MiB must stay free"};
        if (left < reserve)
            return Outcome{Result::kDiskSpace, "only " + std::to_string(left / kMiB)
                                                   + " MiB would be left on " + mFolder + ", and "
                                                   + std::to_string(reserve / kMiB) + " MiB must stay free"};
        mRoom = std::min(space.free - reserve, inCount + kLookAgainBytes);
    }
    mRoom -= inCount;
    return Outcome();
}

Outcome ResponseFile::Open()
{
    mFile = CreateFileBeside(mTarget, mTemporary);
    return mFile >= 0 ? Outcome() : Failure(Result::kResponseFile, "Could not open file " + mTarget);
}

Outcome ResponseFile::Write(const char* inBytes, std::size_t inCount)
{
    const Outcome room = CheckRoom(static_cast<int64_t>(inCount));
    if (room.Failed())
        return room;
    if (mFile < 0) {
        const Outcome opened = Open();
        if (opened.Failed())
            return opened;
    }
    // write may take fewer bytes than asked, so the loop goes on from where the last call stopped
    // until all are written.
    while (inCount > 0) {
        const ssize_t written = write(mFile, inBytes, inCount);
        if (written < 0 && errno == EINTR)
            continue;
        // A full disk gets the disk-space result rather than the file result, like a failed room
        // check.
        if (written < 0 && errno == ENOSPC)
            return Outcome{Result::kDiskSpace, "no space is left on " + mFolder};
        if (written < 0)
            return Failure(Result::kResponseFile,
                           "Could not write file " + mTarget + ": writing its data failed");
        inBytes += written;
        inCount -= static_cast<std::size_t>(written);
    }
    return Outcome();
}

Outcome ResponseFile::Commit()
{
    // A body with no bytes still produces an empty file in place of the target.
    if (mFile < 0) {
        const Outcome opened = Open();
        if (opened.Failed())
            return opened;
    }
    // mkostemp made the file 0600; the finished one gets what the file it replaces had.
    struct stat earlier {};
    // lstat does not follow a symbolic link: a link at the target, or no earlier file, gives
    // NewFileMode.
    const mode_t mode = lstat(mTarget.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)
                            ? earlier.st_mode & 0777
                            : NewFileMode();
    // The download grew beside the target, which stays as it was when it fails.
    const std::string kept = " (" + mTarget + " is as it was)";
    if (fchmod(mFile, mode) != 0)
        return Failure(Result::kResponseFile,
                       "Could not write file " + mTarget + ": setting its permissions failed", kept);
    const char* step = nullptr;
    // std::exchange leaves mFile at -1, so the destructor never touches the descriptor after
    // SettleFile has it.
    if (!SettleFile(std::exchange(mFile, -1), &step))
        return Failure(
            Result::kResponseFile,
            "Could not write file " + mTarget + ": its data did not reach the file system at " + step, kept);
    if (rename(mTemporary.c_str(), mTarget.c_str()) != 0)
        return Failure(Result::kResponseFile,
                       "Could not write file " + mTarget + ": putting it in place failed", kept);
    // Once the rename is done the temporary name no longer exists, and the destructor must not
    // unlink it.
    mTemporary.clear();
    // Done only once its name is on the disk: until then a power loss leaves it under its hidden name.
    if (!SyncFolderOf(mTarget))
        return Failure(Result::kResponseFile,
                       "Could not write file " + mTarget
                           + ": its name did not reach the file system at its folder's sync");
    return Outcome();
}

// The text takes errno, so this must be called before anything else can change it after the
// failing call.
Outcome ResponseFile::Failure(int inCode, const std::string& inWhat, const std::string& inAfter) const
{
    return Outcome{inCode, inWhat + ": " + std::strerror(errno) + inAfter};
}

}  // namespace IPWorksKit

#include "foundation/core/PMacCopySync.h"

#include "base/SharedFileSystems.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace PMacCopySync {

namespace {

// Syncs that wait for a server, a FUSE process or a file system's log go on side by side.
constexpr size_t kSyncThreads = 4;
// A local disk's writeback is started for this many files before the first of them is waited for.
constexpr size_t kWritebackBatch = 64;

const char* StepText(Step inStep)
{
    switch (inStep) {
    case Step::kCreate:
        return "making its copy failed";
    case Step::kData:
        return "copying its data failed";
    case Step::kSync:
        return "its data did not reach the file system at its sync";
    case Step::kClose:
        break;
    }
    return "its data did not reach the file system at its close";
}

// The copy failed at the step with the system's error in errno: that, and its path while it is still open,
// go into outFailure, and it is closed.
void FailedAt(Step inStep, int inCopy, Failure& outFailure)
{
    outFailure.step = inStep;
    outFailure.error = errno;
    outFailure.copy = PathOf(inCopy);
    ::close(inCopy);
}

// Whether the device has a journal of jbd2 (ext3, ext4), which lists each journal it runs.
bool HasJournal(dev_t inDevice)
{
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(inDevice), minor(inDevice));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const char* name = std::strrchr(target, '/');
    const std::string journal = std::string("/proc/fs/jbd2/") + (name != nullptr ? name + 1 : target) + "-8";
    return ::access(journal.c_str(), F_OK) == 0;
}

bool Closed(int inCopy, Failure& outFailure)
{
    if (::close(inCopy) == 0)
        return true;
    outFailure.step = Step::kClose;
    outFailure.error = errno;
    return false;
}

}  // namespace

std::string PathOf(int inDescriptor)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(inDescriptor);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length > 0 && size_t(length) < sizeof path && path[0] == '/' ? std::string(path, size_t(length))
                                                                        : std::string();
}

bool SyncAndClose(int inCopy, Failure& outFailure)
{
    // EINVAL: a file that cannot be synced (none of those a copy makes).
    if (::fsync(inCopy) != 0 && errno != EINVAL) {
        FailedAt(Step::kSync, inCopy, outFailure);
        return false;
    }
    outFailure.copy = PathOf(inCopy);
    return Closed(inCopy, outFailure);
}

bool SyncFolder(int inFolder)
{
    return ::fsync(inFolder) == 0 || errno == EINVAL;
}

TreeSettling SettlingOf(int inItem)
{
    constexpr unsigned long kExt = 0xEF53;
    constexpr unsigned long kXfs = 0x58465342;
    constexpr unsigned long kBtrfs = 0x9123683E;
    constexpr unsigned long kTmpfs = 0x01021994;
    constexpr unsigned long kRamfs = 0x858458F6;
    struct statfs fileSystem;
    struct stat item;
    if (travok::shared::MayReportWriteFailuresLate(inItem) || ::fstatfs(inItem, &fileSystem) != 0
        || ::fstat(inItem, &item) != 0)
        return TreeSettling::kEachItem;
    const unsigned long type = static_cast<unsigned long>(fileSystem.f_type) & 0xFFFFFFFFul;
    if (type == kBtrfs)
        return TreeSettling::kWriteOutAndCommit;
    if (type == kXfs || type == kTmpfs || type == kRamfs || (type == kExt && HasJournal(item.st_dev)))
        return TreeSettling::kWriteOut;
    return TreeSettling::kEachItem;
}

void ThrowFailure(const Failure& inFailure)
{
    using PMacFileSupport::EscapedText;
    std::string text = "Cannot copy \"" + EscapedText(inFailure.source) + "\"";
    if (!inFailure.copy.empty())
        text += " to \"" + EscapedText(PMacHiddenParts::ShownPath(inFailure.copy)) + "\"";
    text += std::string(": ") + StepText(inFailure.step) + " (" + std::strerror(inFailure.error) + ").";
    if (inFailure.step == Step::kCreate && (inFailure.error == EINVAL || inFailure.error == ENOENT)
        && PMacFileSupport::Exists(PMacFileSupport::ParentText(inFailure.copy)))
        text += " Its file system may not allow that name.";
    if ((inFailure.error == ENOSPC || inFailure.error == EDQUOT) && !inFailure.copy.empty()) {
        const std::string note = PMacHiddenParts::SpaceHeldByLeftParts(inFailure.copy);
        if (!note.empty())
            text += " " + note;
    }
    PMacFileSupport::ThrowText(GErrorID::kPlatformFileError, text);
}

TreeSync::~TreeSync()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mAbandoned = true;
    }
    Stop();
}

bool TreeSync::Add(int inCopy, const std::string& inSource)
{
    if (!mStarted)
        Start(inCopy);
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (!mFailure) {
            mQueue.push_back({inCopy, inSource});
            // Written-out files are taken in batches: a wake for each would cost more than its wait.
            if (mSettling == TreeSettling::kEachItem || mQueue.size() == kWritebackBatch / 2)
                mArrived.notify_one();
            return true;
        }
    }
    ::close(inCopy);
    return false;
}

void TreeSync::AddFolder(int inFolder, const std::string& inSource)
{
    if (!mStarted)
        Start(inFolder);
    if (mSettling == TreeSettling::kEachItem)
        Add(::dup(inFolder), inSource);
}

void TreeSync::Start(int inItem)
{
    mStarted = true;
    mSettling = SettlingOf(inItem);
    const size_t threads = mSettling == TreeSettling::kEachItem ? kSyncThreads : 1;
    for (size_t thread = 0; thread < threads; ++thread)
        mThreads.emplace_back([this] { Work(); });
}

void TreeSync::Work()
{
    const size_t batchSize = mSettling == TreeSettling::kEachItem ? 1 : kWritebackBatch;
    for (;;) {
        std::vector<Pending> batch;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mArrived.wait(lock, [this] { return !mQueue.empty() || mEnding; });
            if (mQueue.empty())
                return;
            while (!mQueue.empty() && batch.size() < batchSize) {
                batch.push_back(std::move(mQueue.front()));
                mQueue.pop_front();
            }
        }
        Settle(batch);
    }
}

void TreeSync::Settle(std::vector<Pending>& ioBatch)
{
    bool failed;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        failed = mFailure != nullptr || mAbandoned;
    }
    // Once one copy failed, or the copy stopped, the tree goes: the others are only closed.
    if (failed) {
        for (const Pending& pending : ioBatch)
            ::close(pending.copy);
        return;
    }
    if (mSettling == TreeSettling::kEachItem) {
        for (const Pending& pending : ioBatch) {
            Failure failure;
            failure.source = pending.source;
            if (!SyncAndClose(pending.copy, failure))
                Record(failure);
        }
        return;
    }
    // All the batch's writeback is under way before the first file is waited for. (A local disk's close
    // fails no write, so the copy's path is asked for only where the wait failed.)
    for (const Pending& pending : ioBatch)
        ::sync_file_range(pending.copy, 0, 0, SYNC_FILE_RANGE_WRITE);
    for (const Pending& pending : ioBatch) {
        Failure failure;
        failure.source = pending.source;
        if (!WrittenOut(pending.copy)) {
            FailedAt(Step::kSync, pending.copy, failure);
            Record(failure);
        } else if (!Closed(pending.copy, failure)) {
            Record(failure);
        }
    }
}

// Waits until the file's data is written out; with kWriteOutAndCommit also until it has its place in the
// file system's trees, which btrfs gives it only after the write: a sync of its extent map waits for that
// (since Linux 6.1), so that the transaction's commit holds it.
bool TreeSync::WrittenOut(int inCopy) const
{
    if (mSettling == TreeSettling::kWriteOutAndCommit) {
        struct fiemap extents = {};
        extents.fm_length = FIEMAP_MAX_OFFSET;
        extents.fm_flags = FIEMAP_FLAG_SYNC;
        return ::ioctl(inCopy, FS_IOC_FIEMAP, &extents) == 0;
    }
    return ::sync_file_range(inCopy, 0, 0,
                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
           == 0;
}

void TreeSync::Record(const Failure& inFailure)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mFailure)
        mFailure = std::make_unique<Failure>(inFailure);
}

void TreeSync::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
    }
    mArrived.notify_all();
    for (std::thread& thread : mThreads)
        thread.join();
    mThreads.clear();
}

bool TreeSync::Finish(int inTop)
{
    Stop();
    if (mFailure)
        ThrowFirstFailure();
    if (!mStarted)
        mSettling = SettlingOf(inTop);
    if (mSettling != TreeSettling::kWriteOutAndCommit)
        return SyncFolder(inTop);
    __u64 transaction = 0;
    return ::ioctl(inTop, BTRFS_IOC_START_SYNC, &transaction) == 0
           && ::ioctl(inTop, BTRFS_IOC_WAIT_SYNC, &transaction) == 0;
}

void TreeSync::ThrowFirstFailure()
{
    Stop();
    ThrowFailure(*mFailure);
}

}  // namespace PMacCopySync

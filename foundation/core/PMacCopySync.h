#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How a copy's data reaches its file system before the copy counts as whole: a copy waits for its own data
// only, never for what other programs have pending on the same disk.
namespace PMacCopySync {

// The step of a copy that failed.
enum class Step { kCreate, kData, kSync, kClose };

// Why a copy failed: the step, the system's error, the source and the copy (the path the system gives for
// the copy's descriptor; empty when it gives none).
struct Failure {
    Step step = Step::kData;
    int error = 0;
    std::string source;
    std::string copy;
};

// The path the system gives for the open descriptor; empty when it gives none.
std::string PathOf(int inDescriptor);

// Syncs and closes the copy, whose descriptor it takes; both are checked, as a network share or FUSE file
// system reports a write it could not make only there. False with outFailure's step and error set.
bool SyncAndClose(int inCopy, Failure& outFailure);

// Syncs the open folder, so that the names in it are on the disk; false, errno telling why, when that
// failed. A file system that syncs no folder (EINVAL) passes.
bool SyncFolder(int inFolder);

// Whether, on the open item's file system, one sync of a folder puts on the disk every change made before
// it, once the files' data is written out: a journal that commits all changes at once (ext3, ext4 with its
// journal, XFS), or nothing kept on a disk at all (tmpfs, ramfs). Elsewhere (btrfs, which logs the folder
// alone, ext2, FAT) each file and folder takes a sync of its own.
bool OneSyncCoversAll(int inItem);

// Throws the failure (40275): "Cannot copy "<source>" to "<copy>": <step> (<reason>).", the copy named as
// messages on this thread name it (PMacHiddenParts::ShownPath). Where the file system is full, the parts
// that interrupted operations left where the copy grows are named with the space they hold. Where the copy
// could not be made in a folder that stands (EINVAL, ENOENT: exFAT, FAT and NTFS refuse names with "?",
// ":" and the like so), "Its file system may not allow that name." follows.
[[noreturn]] void ThrowFailure(const Failure& inFailure);

// The files of a tree that a copy makes under a hidden name, settled on threads of their own while the
// copy goes on, so that the copy waits only for its own data, and at its end:
// - where the file system may fail writes only at a file's sync or close (network and FUSE file systems),
//   or where one sync of the tree's folder does not put all of it on the disk (!OneSyncCoversAll), each file
//   and folder is synced (several at a time) and closed, both checked;
// - elsewhere each file's data is written out and waited for (sync_file_range: a failing disk's error
//   shows there) and the file closed, checked, and the tree's one folder sync puts the rest on the disk; a
//   file system without writeback (tmpfs) makes that a no-op.
class TreeSync {
public:
    TreeSync() = default;
    ~TreeSync();
    TreeSync(const TreeSync&) = delete;
    TreeSync& operator=(const TreeSync&) = delete;

    // Takes the descriptor of a copy whose data is written (inSource names its source). False when an earlier
    // copy failed: the descriptor is closed then, and the tree fails (ThrowFirstFailure).
    bool Add(int inCopy, const std::string& inSource);
    // A folder of the tree whose items are in (inSource names its source): synced with the files where each
    // item takes a sync of its own, else left to the tree's one folder sync. Takes no descriptor.
    void AddFolder(int inFolder, const std::string& inSource);
    // Waits until every copy is settled; throws the first failure.
    void Finish();
    [[noreturn]] void ThrowFirstFailure();

private:
    struct Pending {
        int copy;
        std::string source;
    };

    void Start(int inCopy);
    void Work();
    void Settle(std::vector<Pending>& ioBatch);
    void Record(const Failure& inFailure);
    void Stop();

    std::mutex mMutex;
    std::condition_variable mArrived;
    std::deque<Pending> mQueue;
    std::vector<std::thread> mThreads;
    // Each file synced (a file system that may fail writes late) or written out and waited for.
    bool mSyncEach = false;
    bool mEnding = false;
    // Ended without Finish: the copy failed elsewhere, and its tree goes.
    bool mAbandoned = false;
    std::unique_ptr<Failure> mFailure;
};

}  // namespace PMacCopySync

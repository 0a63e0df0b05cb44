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

// How the files and folders of a tree that a copy made reach the disk on the open item's file system:
// - kEachItem: each is synced (several at a time) and closed, both checked: where writes may fail only at a
//   file's sync or close (network and FUSE file systems), and where one sync of a folder covers that folder
//   alone (ext2, FAT);
// - kWriteOut: each file's data is written out and waited for (sync_file_range: a failing disk's error shows
//   there), and one sync of the tree's top folder commits the rest: a journal that commits all changes at
//   once (ext3, ext4 with its journal, XFS), or nothing kept on a disk at all (tmpfs, ramfs);
// - kWriteOutAndCommit: each file's data is written out and waited for with its place in the file system's
//   trees (btrfs, whose sync of a folder logs that folder alone, and whose syncs of each file cost a log
//   commit each), and one commit of the file system's transaction puts the tree on the disk; the commit
//   writes no other program's pending data.
enum class TreeSettling { kEachItem, kWriteOut, kWriteOutAndCommit };
TreeSettling SettlingOf(int inItem);

// Throws the failure (40275): "Cannot copy "<source>" to "<copy>": <step> (<reason>).", the copy named as
// messages on this thread name it (PMacHiddenParts::ShownPath). Where the file system is full, the parts
// that interrupted operations left where the copy grows are named with the space they hold. Where the copy
// could not be made in a folder that stands (EINVAL, ENOENT: exFAT, FAT and NTFS refuse names with "?",
// ":" and the like so), "Its file system may not allow that name." follows.
[[noreturn]] void ThrowFailure(const Failure& inFailure);

// The files of a tree that a copy makes under a hidden name, settled on threads of their own while the
// copy goes on, as the tree's file system needs (TreeSettling), so that the copy waits only for its own data,
// and at its end.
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
    // item takes a sync of its own, else left to the tree's last sync. Takes no descriptor.
    void AddFolder(int inFolder, const std::string& inSource);
    // Waits until every copy is settled; throws the first failure. Then puts the rest of the tree, whose top
    // folder is open as inTop, on the disk: syncs that folder, or commits the file system's transaction;
    // false, errno telling why, when that failed.
    bool Finish(int inTop);
    [[noreturn]] void ThrowFirstFailure();

private:
    struct Pending {
        int copy;
        std::string source;
    };

    void Start(int inItem);
    void Work();
    void Settle(std::vector<Pending>& ioBatch);
    bool WrittenOut(int inCopy) const;
    void Record(const Failure& inFailure);
    void Stop();

    std::mutex mMutex;
    std::condition_variable mArrived;
    std::deque<Pending> mQueue;
    std::vector<std::thread> mThreads;
    TreeSettling mSettling = TreeSettling::kWriteOut;
    bool mStarted = false;
    bool mEnding = false;
    // Ended without Finish: the copy failed elsewhere, and its tree goes.
    bool mAbandoned = false;
    std::unique_ptr<Failure> mFailure;
};

}  // namespace PMacCopySync

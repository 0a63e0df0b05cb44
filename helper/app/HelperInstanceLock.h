#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// One Travok_Helper per download folder: two would share it, and the second's start would clear
// away the first one's jobs. The first start holds an exclusive lock (flock) on a file beside the
// download folder for the whole life of its process and writes its process id there, and its
// address once it serves; a later start for the same folder finds the lock taken and names the
// running helper instead, whatever its data folder or the path it knows the folder by. The kernel
// releases the lock with the process, however that ends.
//
// Where other machines may reach the folder (a home on a network share: base/SharedFileSystems.h), their
// locks and processes are not seen here. There the holder also writes which machine it runs on, and
// writes its line again every minute while it runs; a start that finds the line of a helper that runs on
// this machine, or of one elsewhere that wrote it within the last minutes, names that helper instead.
// The line goes when its holder ends.
class HelperInstanceLock {
public:
    // The lock file of a download folder: a hidden file beside it, not in it, since each start moves
    // the folder to the Trash. "<documents folder>/.VelmoraTravokDocuments.lock" for the helper's.
    static QString FileFor(const QString& downloadFolder);
    static QString DefaultFile();

    // Takes the lock, making the file and its folder when they are missing.
    explicit HelperInstanceLock(const QString& file);
    // Releases the lock and empties the file; the file stays, so that no start ever locks a file that is
    // being replaced.
    ~HelperInstanceLock();
    HelperInstanceLock(const HelperInstanceLock&) = delete;
    HelperInstanceLock& operator=(const HelperInstanceLock&) = delete;

    // Another process holds the lock: this start must end without touching anything.
    bool IsTakenByAnother() const { return mTakenByAnother; }
    // The one line that tells who holds the lock; empty unless IsTakenByAnother.
    QString RunningHelperLine() const;
    // Why the lock could not be had when nobody holds it (the file cannot be made, opened for writing
    // or locked; its folder is no folder or cannot be written): this start must end without touching
    // the folder either. Empty otherwise.
    const QString& Problem() const { return mProblem; }

    // Where the process that holds the lock serves, for later starts to name it. Any thread; nothing
    // happens when this process holds no lock.
    static void RecordAddress(const QString& address);

    // How often the holder writes its line again on a shared file system, and how long a line that was not
    // written again still counts as its holder's.
    static constexpr int kBeatSeconds = 60;
    static constexpr int kHeldSeconds = 3 * kBeatSeconds;

private:
    // Another helper that this one's lock cannot see holds the file: one on this machine reached through
    // another mount, or one elsewhere whose line is fresh.
    bool HeldUnseen();
    // Writes the line again every kBeatSeconds until the lock goes.
    void StartBeating();
    // The line, under mWriting.
    void WriteRecord();
    // isFolder: a folder stands where the lock file belongs.
    void Refuse(const QString& file, const QString& reason, bool isFolder);
    void RefuseFolder(const QString& folder, const QString& reason);
    void WriteHolder(const QString& address);

    int mFile = -1;
    bool mTakenByAnother = false;
    QString mHolder;          // what the holder wrote: "<process id> [<address>]"
    bool mElsewhere = false;  // the holder runs on another machine
    QString mProblem;
    std::mutex mWriting;
    QString mAddress;
    std::condition_variable mBeatWake;
    bool mStopping = false;
    std::thread mBeat;
};

#pragma once

#include <QString>

// One Travok_Helper per user: two would share the download folder, and the second's start would
// clear away the first one's jobs. The first start holds an exclusive lock (flock) on a file in the
// user's data folder for the whole life of its process and writes its process id there, and its
// address once it serves; a later start of the same user finds the lock taken and names the running
// helper instead. The kernel releases the lock with the process, however that ends.
class HelperInstanceLock {
public:
    // "$XDG_DATA_HOME/Velmora/TravokHelper/instance.lock", beside the log folder.
    static QString DefaultFile();

    // Takes the lock, making the file and its folder when they are missing.
    explicit HelperInstanceLock(const QString& file);
    // Releases the lock; the file stays, so that no start ever locks a file that is being replaced.
    ~HelperInstanceLock();
    HelperInstanceLock(const HelperInstanceLock&) = delete;
    HelperInstanceLock& operator=(const HelperInstanceLock&) = delete;

    // Another process holds the lock: this start must end without touching anything.
    bool IsTakenByAnother() const { return mTakenByAnother; }
    // The one line that tells who holds the lock; empty unless IsTakenByAnother.
    QString RunningHelperLine() const;
    // Why no lock could be had (the file cannot be made or locked); the start goes on without one.
    const QString& Problem() const { return mProblem; }

    // Where the process that holds the lock serves, for later starts to name it. Any thread; nothing
    // happens when this process holds no lock.
    static void RecordAddress(const QString& address);

private:
    void WriteHolder(const QString& address);

    int mFile = -1;
    bool mTakenByAnother = false;
    QString mHolder;  // what the holder wrote: "<process id> [<address>]"
    QString mProblem;
};

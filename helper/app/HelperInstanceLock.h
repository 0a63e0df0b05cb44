#pragma once

#include <QString>

// One Travok_Helper per download folder: two would share it, and the second's start would clear
// away the first one's jobs. The first start holds an exclusive lock (flock) on a file beside the
// download folder for the whole life of its process and writes its process id there, and its
// address once it serves; a later start for the same folder finds the lock taken and names the
// running helper instead, whatever its data folder or the path it knows the folder by. The kernel
// releases the lock with the process, however that ends.
class HelperInstanceLock {
public:
    // The lock file of a download folder: a hidden file beside it, not in it, since each start moves
    // the folder to the Trash. "<documents folder>/.VelmoraTravokDocuments.lock" for the helper's.
    static QString FileFor(const QString& downloadFolder);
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
    // Why the lock could not be had when nobody holds it (the file cannot be made, opened for writing
    // or locked; its folder is no folder or cannot be written): this start must end without touching
    // the folder either. Empty otherwise.
    const QString& Problem() const { return mProblem; }

    // Where the process that holds the lock serves, for later starts to name it. Any thread; nothing
    // happens when this process holds no lock.
    static void RecordAddress(const QString& address);

private:
    // isFolder: a folder stands where the lock file belongs.
    void Refuse(const QString& file, const QString& reason, bool isFolder);
    void RefuseFolder(const QString& folder, const QString& reason);
    void WriteHolder(const QString& address);

    int mFile = -1;
    bool mTakenByAnother = false;
    QString mHolder;  // what the holder wrote: "<process id> [<address>]"
    QString mProblem;
};

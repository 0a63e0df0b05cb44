#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

// Requests for one job (edit, replace, cancel) take turns: while one runs, another one for the same
// job is refused with "Job <id> is busy: ..." before it touches anything. A cancel that finds an edit
// running ends it instead: the edit's request that runs (the link's, the download) is interrupted,
// and the cancel waits for the edit to end before it takes its own turn.
class JobTurns {
public:
    enum class Work { kEdit, kReplace, kCancel };

    // The job is held while the turn lives.
    class Turn {
    public:
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        bool IsCancelled() const;
        // Throws the cancel text once a cancel asked this edit to stop.
        void CheckNotCancelled() const;
        // Runs the work while a cancel can end it through interrupt (called from the cancel's thread,
        // again and again until the work has ended); throws the cancel text instead of starting when
        // a cancel already came.
        void RunInterruptible(const std::function<void()>& interrupt,
                              const std::function<void()>& work) const;

    private:
        friend class JobTurns;
        Turn(JobTurns& turns, const QString& jobId);

        JobTurns& mTurns;
        QString mJobId;
    };

    // Throws "Job <id> is busy: another request for it is running." when the job is held, unless
    // the work is a cancel and the holder an edit.
    Turn Take(const QString& jobId, Work work);
    // The helper ends: the running edits are cancelled (their requests interrupted), and a later
    // one fails at once with the cancel text.
    void CancelEdits();

private:
    struct Holder {
        Work work;
        bool cancelled = false;
        std::function<void()> interrupt;  // while a cancel can end the work that runs
    };

    // Under mMutex: asks the running edit to stop until it has given the job back.
    void EndEditLocked(std::unique_lock<std::mutex>& lock, const QString& jobId);
    void Release(const QString& jobId);

    std::mutex mMutex;
    std::condition_variable mReleased;
    std::map<QString, Holder> mHolders;
    bool mEditsCancelled = false;
};

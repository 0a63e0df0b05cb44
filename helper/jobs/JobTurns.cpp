#include "helper/jobs/JobTurns.h"

#include "helper/jobs/JobRequests.h"

#include <chrono>

namespace {

// An interrupt that comes just before a request starts is forgotten by it: it is repeated until the
// edit has ended.
constexpr std::chrono::milliseconds kInterruptRepeat(100);

[[noreturn]] void FailJobBusy(const QString& jobId)
{
    JobRequests::Fail(QStringLiteral("Job %1 is busy: another request for it is running.").arg(jobId));
}

[[noreturn]] void FailEditCancelled()
{
    JobRequests::Fail(QStringLiteral("Failed to download job. The edit was cancelled."));
}

}  // namespace

JobTurns::Turn::Turn(JobTurns& turns, const QString& jobId) : mTurns(turns), mJobId(jobId) {}

JobTurns::Turn::~Turn()
{
    mTurns.Release(mJobId);
}

bool JobTurns::Turn::IsCancelled() const
{
    std::lock_guard<std::mutex> theLock(mTurns.mMutex);
    return mTurns.mHolders.at(mJobId).cancelled;
}

void JobTurns::Turn::CheckNotCancelled() const
{
    if (IsCancelled())
        FailEditCancelled();
}

void JobTurns::Turn::RunInterruptible(const std::function<void()>& interrupt,
                                      const std::function<void()>& work) const
{
    {
        std::lock_guard<std::mutex> theLock(mTurns.mMutex);
        Holder& theHolder = mTurns.mHolders.at(mJobId);
        if (theHolder.cancelled)
            FailEditCancelled();
        theHolder.interrupt = interrupt;
    }
    // What the interrupt reaches must outlive every interrupt a cancel sends.
    struct Unregister {
        JobTurns& turns;
        const QString& jobId;
        ~Unregister()
        {
            std::lock_guard<std::mutex> theLock(turns.mMutex);
            turns.mHolders.at(jobId).interrupt = nullptr;
        }
    } theUnregister{mTurns, mJobId};
    work();
}

JobTurns::Turn JobTurns::Take(const QString& jobId, Work work)
{
    std::unique_lock<std::mutex> theLock(mMutex);
    if (work == Work::kCancel)
        EndEditLocked(theLock, jobId);
    if (mHolders.count(jobId) != 0)
        FailJobBusy(jobId);
    // The helper ends: no new download starts.
    if (work == Work::kEdit && mEditsCancelled)
        FailEditCancelled();
    mHolders.emplace(jobId, Holder{work, false, {}});
    return Turn(*this, jobId);
}

void JobTurns::CancelEdits()
{
    std::lock_guard<std::mutex> theLock(mMutex);
    mEditsCancelled = true;
    for (auto& [theJobId, theHolder] : mHolders) {
        if (theHolder.work != Work::kEdit)
            continue;
        theHolder.cancelled = true;
        if (theHolder.interrupt)
            theHolder.interrupt();
    }
}

void JobTurns::EndEditLocked(std::unique_lock<std::mutex>& lock, const QString& jobId)
{
    for (auto theHolder = mHolders.find(jobId); theHolder != mHolders.end();
         theHolder = mHolders.find(jobId)) {
        if (theHolder->second.work != Work::kEdit)
            FailJobBusy(jobId);
        theHolder->second.cancelled = true;
        if (theHolder->second.interrupt)
            theHolder->second.interrupt();
        mReleased.wait_for(lock, kInterruptRepeat);
    }
}

void JobTurns::Release(const QString& jobId)
{
    {
        std::lock_guard<std::mutex> theLock(mMutex);
        mHolders.erase(jobId);
    }
    mReleased.notify_all();
}

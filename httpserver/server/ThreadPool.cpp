#include "httpserver/server/ThreadPool.h"

#include "base/ThreadSignalStack.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>

namespace {

// How long an idle worker watches the queue before it sleeps, and how many watch at once: a
// watcher takes back-to-back requests without a wake-up; two keep up with many clients, and
// more would only take turns on the cores.
constexpr std::chrono::microseconds kWatchTime(200);
constexpr std::size_t kMaxWatchers = 2;

}  // namespace

ThreadPool::ThreadPool(std::size_t threadCount, std::size_t queueLimit)
    : mThreadCount(threadCount), mQueueLimit(queueLimit)
{}

ThreadPool::~ThreadPool()
{
    Stop(true);
}

void ThreadPool::Start()
{
    mThreads.clear();
    for (std::size_t i = 0; i < mThreadCount; ++i)
        mThreads.emplace_back([this] {
            travok::ThreadSignalStack signalStack;
            WorkerLoop();
        });
}

bool ThreadPool::Enqueue(std::function<void()>&& task)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTasks.size() >= mQueueLimit)
            return false;
        mTasks.push_back(std::move(task));
        QueueChanged();
        // A watching worker takes this task, or an earlier one, and wakes a sleeper for the rest.
        wake = mWatching == 0 && ClaimSleeper();
    }
    if (wake)
        mCondition.notify_one();
    return true;
}

void ThreadPool::Stop(bool dropPending)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (dropPending)
            mTasks.clear();
        mTasks.emplace_back();
        QueueChanged();
    }
    mCondition.notify_all();
    for (auto& thread : mThreads)
        thread.join();
    mThreads.clear();
    std::lock_guard<std::mutex> lock(mMutex);
    mTasks.clear();
    QueueChanged();
}

void ThreadPool::WaitForTask(std::unique_lock<std::mutex>& lock)
{
    if (mWatching < kMaxWatchers) {
        ++mWatching;
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kWatchTime;
        // Yielding leaves the core to any thread that has work (the I/O thread, the clients).
        while (mQueued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        lock.lock();
        // Enqueue counted on this worker while it watched: it looks at the queue once more below.
        --mWatching;
    }
    ++mSleeping;
    while (mTasks.empty()) {
        mCondition.wait(lock);
        // Any wake-up settles one claim: a claim never outlives the sleepers it counted on.
        if (mWaking > 0)
            --mWaking;
    }
    --mSleeping;
}

bool ThreadPool::ClaimSleeper()
{
    if (mSleeping <= mWaking || mTasks.size() <= mWatching + mWaking)
        return false;
    ++mWaking;
    return true;
}

void ThreadPool::WorkerLoop()
{
    // Linux: a batch thread never preempts a running one when it wakes, so a worker that wakes
    // leaves the I/O thread running; its share of the processor stays as it was. Best effort.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
    for (;;) {
        std::function<void()> task;
        bool wake = false;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            if (mTasks.empty())
                WaitForTask(lock);
            if (!mTasks.front())
                break;
            task = std::move(mTasks.front());
            mTasks.pop_front();
            QueueChanged();
            // Tasks left that no watcher or woken worker will take.
            wake = ClaimSleeper();
        }
        if (wake)
            mCondition.notify_one();
        task();
    }
}

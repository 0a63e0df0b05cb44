#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Worker threads for request handlers, with a bounded queue that refuses work when full.
// A worker that runs out of tasks watches the queue for a short while before it sleeps: requests
// that follow each other closely are then taken without a thread wake-up on either side. Sleepers
// are woken by the worker that takes a task and leaves more behind, so that the thread queueing
// the tasks (the server's I/O thread) pays for a wake-up only when no worker is watching.
class ThreadPool {
public:
    ThreadPool(std::size_t threadCount, std::size_t queueLimit);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();

    // Starts the workers; no worker of this pool may be running.
    void Start();
    // False, and the task stays with the caller, when queueLimit tasks are already waiting.
    bool Enqueue(std::function<void()>&& task);
    // Ends every worker and waits for it; waiting tasks run first unless dropPending.
    void Stop(bool dropPending);

private:
    void WorkerLoop();
    // Called with the lock held and the queue empty; may unlock while watching the queue.
    void WaitForTask(std::unique_lock<std::mutex>& lock);
    // Called with the lock held: true, and the sleeper counted as woken, when the queue holds more
    // tasks than the watching and already woken workers will take and a sleeper is left to wake.
    bool ClaimSleeper();
    // Called with the lock held after the queue changed.
    void QueueChanged() { mQueued.store(mTasks.size(), std::memory_order_release); }

    const std::size_t mThreadCount;
    std::vector<std::thread> mThreads;
    const std::size_t mQueueLimit;
    std::mutex mMutex;
    std::condition_variable mCondition;
    // An empty callable is the stop sentinel; workers leave it in place for each other.
    std::deque<std::function<void()>> mTasks;
    // mTasks.size(), readable without the lock by a watching worker.
    std::atomic<std::size_t> mQueued{0};
    // Workers watching the queue and workers asleep on the condition (under the lock).
    std::size_t mWatching = 0;
    std::size_t mSleeping = 0;
    // Sleepers signalled and not yet awake.
    std::size_t mWaking = 0;
};

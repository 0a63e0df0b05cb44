#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Worker threads for request handlers, with a bounded queue that refuses work when full. An idle
// worker sleeps until a task comes: it takes no processor time between tasks, and each task that
// finds every worker asleep pays for one wake-up. Handlers that never block and are called often
// (ping) are better run on the server's I/O thread, without a worker.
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

    const std::size_t mThreadCount;
    std::vector<std::thread> mThreads;
    const std::size_t mQueueLimit;
    std::mutex mMutex;
    std::condition_variable mCondition;
    // An empty callable is the stop sentinel; workers leave it in place for each other.
    std::deque<std::function<void()>> mTasks;
};

#include "httpserver/server/ThreadPool.h"

#include "base/ThreadSignalStack.h"

#include <pthread.h>
#include <sched.h>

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
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTasks.size() >= mQueueLimit)
            return false;
        mTasks.push_back(std::move(task));
    }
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
    }
    mCondition.notify_all();
    for (auto& thread : mThreads)
        thread.join();
    mThreads.clear();
    std::lock_guard<std::mutex> lock(mMutex);
    mTasks.clear();
}

void ThreadPool::WorkerLoop()
{
    // Linux: a batch thread never preempts a running one when it wakes, so a worker that wakes
    // leaves the I/O thread running; its share of the processor stays as it was. Best effort.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mCondition.wait(lock, [this] { return !mTasks.empty(); });
            if (!mTasks.front())
                break;
            task = std::move(mTasks.front());
            mTasks.pop_front();
        }
        task();
    }
}

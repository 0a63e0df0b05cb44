#include "httpserver/server/ThreadPool.h"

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
        mThreads.emplace_back([this] { WorkerLoop(); });
}

bool ThreadPool::Enqueue(std::function<void()> task)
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

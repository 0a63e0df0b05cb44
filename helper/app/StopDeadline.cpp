/*
 * A watcher thread waits up to boundMs for the destructor to set mDone; if the wait runs out
 * first, the watcher logs and ends the process.
 */
#include "helper/app/StopDeadline.h"

#include "base/ThreadSignalStack.h"

#include <QString>

#include <unistd.h>

#include <chrono>

StopDeadline::StopDeadline(int boundMs, TravokCommunication::ProcessLogWriter* logger)
{
    mWatcher = std::thread([this, boundMs, logger] {
        travok::ThreadSignalStack signalStack;
        std::unique_lock<std::mutex> lock(mMutex);
        if (mCondition.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return mDone; }))
            return;
        if (logger)
            logger->LogError(
                QStringLiteral("The servers did not stop within %1 ms; the helper ends now.").arg(boundMs));
        // _exit skips atexit handlers and static destructors.
        _exit(1);
    });
}

StopDeadline::~StopDeadline()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDone = true;
    }
    mCondition.notify_one();
    mWatcher.join();
}

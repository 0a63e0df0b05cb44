#pragma once

#include "network/support/ProcessLogWriter.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the process (exit code 1) when the object still exists after the bound: a shut-down
// that waits for something that never comes must not keep the program, or the session, alive.
class StopDeadline {
public:
    StopDeadline(int boundMs, TravokCommunication::ProcessLogWriter* logger);
    ~StopDeadline();
    StopDeadline(const StopDeadline&) = delete;
    StopDeadline& operator=(const StopDeadline&) = delete;

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDone = false;
    std::thread mWatcher;
};

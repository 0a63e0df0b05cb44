#pragma once

#include <sys/types.h>
#include <string>

// A spawned program that waits until it is ended: a copy of the sleep program under a
// chosen file name, so that its command and executable names are known. Killed and
// reaped on destruction.
class SleepingProgram {
public:
    SleepingProgram(const std::string& folder, const std::string& programName);
    ~SleepingProgram();
    SleepingProgram(const SleepingProgram&) = delete;
    SleepingProgram& operator=(const SleepingProgram&) = delete;

    pid_t Pid() const { return mPid; }

private:
    pid_t mPid = -1;
};

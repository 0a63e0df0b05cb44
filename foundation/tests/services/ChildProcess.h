#pragma once

#include <sys/types.h>
#include <string>

// A child process that waits until it is ended: a copy of the sleep program under a
// chosen file name, so that its command and executable names are known. Killed and
// reaped on destruction.
class ChildProcess {
public:
    ChildProcess(const std::string& folder, const std::string& programName);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return mPid; }

private:
    pid_t mPid = -1;
};

#pragma once

// A write to a pipe or connection whose reader has gone raises SIGPIPE, which ends the program. While
// the object lives the signal is held for the calling thread; one that came meanwhile is taken
// before it is let through again, so that the write fails with EPIPE instead. Header-only over the C
// library, for every layer.

#include <signal.h>

#include <ctime>

namespace travok {

class BrokenPipeSignalHold {
public:
    BrokenPipeSignalHold()
    {
        sigemptyset(&mBrokenPipe);
        sigaddset(&mBrokenPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &mBrokenPipe, &mBefore);
    }
    ~BrokenPipeSignalHold()
    {
        sigset_t pending;
        const timespec noWait{0, 0};
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1)
            sigtimedwait(&mBrokenPipe, nullptr, &noWait);
        pthread_sigmask(SIG_SETMASK, &mBefore, nullptr);
    }
    BrokenPipeSignalHold(const BrokenPipeSignalHold&) = delete;
    BrokenPipeSignalHold& operator=(const BrokenPipeSignalHold&) = delete;

private:
    sigset_t mBrokenPipe;
    sigset_t mBefore;
};

}  // namespace travok

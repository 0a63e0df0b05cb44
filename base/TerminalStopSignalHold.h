#pragma once

// A terminal set to stop the writers of its background groups ("stty tostop") stops the whole
// program at a write of a program started with "&" (SIGTTOU). While the object lives the signal is
// held for the calling thread, and the terminal then lets the write through. Header-only over the C
// library, for every layer.

#include <signal.h>

namespace travok {

class TerminalStopSignalHold {
public:
    TerminalStopSignalHold()
    {
        sigset_t terminalStop;
        sigemptyset(&terminalStop);
        sigaddset(&terminalStop, SIGTTOU);
        pthread_sigmask(SIG_BLOCK, &terminalStop, &mBefore);
    }
    ~TerminalStopSignalHold() { pthread_sigmask(SIG_SETMASK, &mBefore, nullptr); }
    TerminalStopSignalHold(const TerminalStopSignalHold&) = delete;
    TerminalStopSignalHold& operator=(const TerminalStopSignalHold&) = delete;

private:
    sigset_t mBefore;
};

}  // namespace travok

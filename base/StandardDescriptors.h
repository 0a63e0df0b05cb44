#pragma once

// The standard descriptors as a program needs them, whoever started it. First thing in main, before
// anything is opened: a launcher may have closed 0, 1 and 2, and the program's own files would take
// their numbers (a line for standard error would go into a lock file or a pipe of the program's).
// They are opened on /dev/null then. And an output whose reader has gone (a pipe to a program that
// ended, a restarted journal) must not end the program with SIGPIPE in the middle of a line: a write
// to it fails with EPIPE instead, and the line is given up, as on a full pipe. Header-only over the C
// library, for both programs' main.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace travok {

inline void PrepareStandardDescriptors()
{
    // Each takes the lowest free number: its own, as those below it are open by then.
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace travok

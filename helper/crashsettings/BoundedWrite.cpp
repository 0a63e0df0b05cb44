#include "helper/crashsettings/BoundedWrite.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

long MillisecondsSince(const timespec& inStart)
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - inStart.tv_sec) * 1000L + (now.tv_nsec - inStart.tv_nsec) / 1000000L;
}

// Waits until the descriptor takes bytes again, within what is left of the time. An error or a hang-up
// counts as ready: the write then says what it is.
bool WaitWritable(int inDescriptor, const timespec& inStart, int inMilliseconds)
{
    for (;;) {
        const long left = inMilliseconds - MillisecondsSince(inStart);
        if (left <= 0)
            return false;
        pollfd writable = {inDescriptor, POLLOUT, 0};
        const int ready = poll(&writable, 1, int(left));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

}  // namespace

bool WriteWithin(int inDescriptor, const char* inBytes, size_t inLength, int inMilliseconds)
{
    const int savedErrno = errno;
    // A terminal set to stop the writers of its background groups ("stty tostop") would stop the whole
    // process in the write (SIGTTOU), a crashed one for good. With the signal held it lets the write
    // through, as it does the outputs' writer threads, which hold it too.
    sigset_t terminalStop;
    sigset_t before;
    sigemptyset(&terminalStop);
    sigaddset(&terminalStop, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &terminalStop, &before);
    timespec start = {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    struct stat output = {};
    const bool open = fstat(inDescriptor, &output) == 0;
    // A socket is asked not to wait, for this call alone. A blocking write of more than a pipe's free
    // room waits for the rest: once poll found room, a pipe takes PIPE_BUF bytes whole. A terminal
    // tells nobody its room: one whose reader hangs (not one stopped with Ctrl+S, which poll sees)
    // holds a write of more than the room it has left for as long as it hangs.
    const bool socket = open && S_ISSOCK(output.st_mode);
    const size_t most = open && !socket && !S_ISREG(output.st_mode) ? PIPE_BUF : inLength;
    size_t written = 0;
    while (open && written < inLength && WaitWritable(inDescriptor, start, inMilliseconds)) {
        const size_t length = inLength - written < most ? inLength - written : most;
        const ssize_t part = socket
                                 ? send(inDescriptor, inBytes + written, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : write(inDescriptor, inBytes + written, length);
        if (part > 0)
            written += size_t(part);
        else if (part == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = savedErrno;
    return written == inLength;
}

#include "helper/crashsettings/BoundedWrite.h"

#include <fcntl.h>
#include <poll.h>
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

// Waits until the descriptor takes bytes again, within what is left of the time.
bool WaitWritable(int inDescriptor, const timespec& inStart, int inMilliseconds)
{
    const long left = inMilliseconds - MillisecondsSince(inStart);
    pollfd writable = {inDescriptor, POLLOUT, 0};
    return left > 0 && poll(&writable, 1, int(left)) > 0;
}

}  // namespace

bool WriteWithin(int inDescriptor, const char* inBytes, size_t inLength, int inMilliseconds)
{
    const int savedErrno = errno;
    timespec start = {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const int flags = fcntl(inDescriptor, F_GETFL);
    const bool madeNonBlocking =
        flags >= 0 && !(flags & O_NONBLOCK) && fcntl(inDescriptor, F_SETFL, flags | O_NONBLOCK) == 0;
    size_t written = 0;
    while (flags >= 0 && written < inLength) {
        const ssize_t part = write(inDescriptor, inBytes + written, inLength - written);
        if (part > 0)
            written += size_t(part);
        else if (part < 0 && errno == EINTR)
            continue;
        else if (part == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)
                 || !WaitWritable(inDescriptor, start, inMilliseconds))
            break;
    }
    // The descriptor is shared with the programs that gave it: they find it as it was.
    if (madeNonBlocking)
        fcntl(inDescriptor, F_SETFL, flags);
    errno = savedErrno;
    return written == inLength;
}

/*
 * Gives file descriptors a single owner and writes buffers whole.
 */
#include "foundation/core/PUNIXDescriptor.h"

#include <unistd.h>
#include <cerrno>

PUNIXDescriptor::~PUNIXDescriptor()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

// Leaves -1 behind, so the destructor no longer closes the descriptor.
int PUNIXDescriptor::Take()
{
    int descriptor = mDescriptor;
    mDescriptor = -1;
    return descriptor;
}

bool PUNIXWriteAll(int inDescriptor, const void* inData, size_t inLength)
{
    const char* data = static_cast<const char*>(inData);
    while (inLength > 0) {
        ssize_t written = ::write(inDescriptor, data, inLength);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 counts as a failure, so the loop cannot spin forever; errno stays as write
        // left it.
        if (written <= 0)
            return false;
        data += written;
        inLength -= size_t(written);
    }
    return true;
}

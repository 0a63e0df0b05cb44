#pragma once

#include "foundation/core/GCustomException.h"

// A failed POSIX call (40074): the message is the system's own text for errno.
class PUNIXSystemException : public GCustomException {
public:
    explicit PUNIXSystemException(int32 inErrorNumber);
    ~PUNIXSystemException() override;

    int32 GetErrorNumber() const { return mErrorNumber; }

    // Throws with errno when inSucceeded is false and errno is set; with errno 0
    // there is nothing to report.
    static void ThrowIfFailed(bool inSucceeded);

private:
    int32 mErrorNumber;
};

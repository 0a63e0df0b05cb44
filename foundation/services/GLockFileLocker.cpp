#include "foundation/services/GLockFileLocker.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/services/PMacSystemAnswers.h"

GLockFileLocker::GLockFileLocker(const GPathName& inLockFile, int inMode, bool inWait,
                                 int32 inMaxWaitMilliseconds)
    : mFile(inLockFile)
{
    if (mFile.IsLockedAs(inMode)) {
        mLocked = true;
        return;
    }
    mLocked = mFile.Lock(inMode);
    for (int32 waited = 0; inWait && !mLocked; waited += kRetryMilliseconds) {
        if (waited >= inMaxWaitMilliseconds)
            throw GSimpleException(GErrorID::kCouldNotLock);
        PMacSleepMilliseconds(kRetryMilliseconds);
        mLocked = mFile.Lock(inMode);
    }
}

GLockFileLocker::~GLockFileLocker()
{
    try {
        Unlock();
    } catch (...) {
        // Closing the lock file's descriptor with the lock file object drops the lock anyway.
    }
}

void GLockFileLocker::Unlock()
{
    if (!mLocked)
        return;
    mFile.Unlock();
    mLocked = false;
}

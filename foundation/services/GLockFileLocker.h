#pragma once

#include "foundation/core/GTypes.h"
#include "foundation/services/GLockFile.h"

// Holds a lock on a lock file for its lifetime. A waiting locker retries every
// 150 ms and gives up after a bounded time with GSimpleException 40092, so a
// lock held forever by a stuck process cannot hang its users.
class GLockFileLocker {
public:
    static constexpr int32 kRetryMilliseconds = 150;
    static constexpr int32 kDefaultMaxWaitMilliseconds = 30000;

    GLockFileLocker(const GPathName& inLockFile, int inMode, bool inWait,
                    int32 inMaxWaitMilliseconds = kDefaultMaxWaitMilliseconds);
    GLockFileLocker(const GLockFileLocker&) = delete;
    GLockFileLocker& operator=(const GLockFileLocker&) = delete;
    // Releases the lock; the lock file stays.
    ~GLockFileLocker();

    bool IsLocked() const { return mLocked; }
    void Unlock();

private:
    bool mLocked = false;
    GLockFile mFile;
};

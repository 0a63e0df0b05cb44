#pragma once

#include <pthread.h>

// The library's lock: a recursive POSIX mutex whose failures throw GSimpleException
// (40204 create, 40202 lock, 40203 unlock).
class PUNIXMutexImp {
public:
    PUNIXMutexImp();
    ~PUNIXMutexImp();
    PUNIXMutexImp(const PUNIXMutexImp&) = delete;
    PUNIXMutexImp& operator=(const PUNIXMutexImp&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();

private:
    pthread_mutex_t mMutex;
};

// Holds a PUNIXMutexImp for the life of a scope, so every path out unlocks it.
class PUNIXMutexLocker {
public:
    explicit PUNIXMutexLocker(PUNIXMutexImp& inMutex) : mMutex(inMutex) { mMutex.Lock(); }
    ~PUNIXMutexLocker() { mMutex.Unlock(); }
    PUNIXMutexLocker(const PUNIXMutexLocker&) = delete;
    PUNIXMutexLocker& operator=(const PUNIXMutexLocker&) = delete;

private:
    PUNIXMutexImp& mMutex;
};

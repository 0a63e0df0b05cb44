#include "foundation/core/PUNIXMutexImp.h"

#include "foundation/core/GException.h"

#include <cerrno>

PUNIXMutexImp::PUNIXMutexImp()
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        throw GSimpleException(GErrorID::kMutexCreateFailed);
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) != 0) {
        pthread_mutexattr_destroy(&attributes);
        throw GSimpleException(GErrorID::kMutexCreateFailed);
    }
    const int result = pthread_mutex_init(&mMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (result != 0)
        throw GSimpleException(GErrorID::kMutexCreateFailed);
}

PUNIXMutexImp::~PUNIXMutexImp()
{
    pthread_mutex_destroy(&mMutex);
}

void PUNIXMutexImp::Lock()
{
    if (pthread_mutex_lock(&mMutex) != 0)
        throw GSimpleException(GErrorID::kMutexLockFailed);
}

void PUNIXMutexImp::Unlock()
{
    if (pthread_mutex_unlock(&mMutex) != 0)
        throw GSimpleException(GErrorID::kMutexUnlockFailed);
}

bool PUNIXMutexImp::TryLock()
{
    const int result = pthread_mutex_trylock(&mMutex);
    if (result == 0)
        return true;
    if (result == EBUSY)
        return false;
    throw GSimpleException(GErrorID::kMutexLockFailed);
}

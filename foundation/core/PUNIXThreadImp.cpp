#include "foundation/core/PUNIXThreadImp.h"

#include "base/ThreadSignalStack.h"
#include "foundation/core/GException.h"

#include <cerrno>

namespace {

struct ThreadStartRecord {
    PUNIXThreadImp::ThreadFunction mFunction;
    void* mArgument;
};

int ThreadErrorID(int inError)
{
    switch (inError) {
    case EINVAL:
        return GErrorID::kThreadInvalidAttributes;
    case EAGAIN:
        return GErrorID::kThreadResourcesExhausted;
    default:
        return GErrorID::kThreadCreateFailed;
    }
}

}  // namespace

void PUNIXThreadImp::StartThread(ThreadFunction inFunction, void* inArgument)
{
    auto* theRecord = new ThreadStartRecord{inFunction, inArgument};
    pthread_t theThread;
    const int result = pthread_create(&theThread, nullptr, &PUNIXThreadImp::ThreadEntry, theRecord);
    if (result != 0) {
        delete theRecord;
        throw GSimpleException(ThreadErrorID(result));
    }
    pthread_detach(theThread);
}

void* PUNIXThreadImp::ThreadEntry(void* inStartRecord)
{
    travok::ThreadSignalStack theSignalStack;
    auto* theRecord = static_cast<ThreadStartRecord*>(inStartRecord);
    theRecord->mFunction(theRecord->mArgument);
    delete theRecord;
    return nullptr;
}

pthread_t PUNIXThreadImp::GetCurrentThreadID()
{
    return pthread_self();
}

#include "foundation/services/GBasicFramework.h"

#include "foundation/core/GAllocator.h"
#include "foundation/core/GException.h"
#include "foundation/core/PUNIXMutexImp.h"
#include "foundation/services/GBasicFrameworkSteps.h"

namespace {

PUNIXMutexImp sLibraryLock;
int sStartCount = 0;

class LibraryLockHolder {
public:
    LibraryLockHolder() { sLibraryLock.Lock(); }
    ~LibraryLockHolder() { sLibraryLock.Unlock(); }
    LibraryLockHolder(const LibraryLockHolder&) = delete;
    LibraryLockHolder& operator=(const LibraryLockHolder&) = delete;
};

// Every end gives cached free blocks back, whether or not it stopped the library.
class CompactOnLeave {
public:
    CompactOnLeave() = default;
    ~CompactOnLeave() { GAllocator::Instance()->Compact(-1); }
    CompactOnLeave(const CompactOnLeave&) = delete;
    CompactOnLeave& operator=(const CompactOnLeave&) = delete;
};

}  // namespace

bool BasicFrameworkInit()
{
    LibraryLockHolder lock;
    if (sStartCount++ != 0)
        return true;
    if (!GBasicFrameworkSteps::StartPlatform())
        return false;
    GBasicFrameworkSteps::InstallDefaults();
    GBasicFrameworkSteps::RegisterTexts();
    GBasicFrameworkSteps::StartServices();
    return true;
}

void BasicFrameworkExit()
{
    LibraryLockHolder lock;
    CompactOnLeave compact;
    if (--sStartCount == 0)
        GBasicFrameworkSteps::StopAll();
    if (sStartCount < 0)
        sStartCount = 0;
}

void BasicFrameworkExitNoThrow() noexcept
{
    BasicFrameworkExit();
}

int BasicFrameworkStartCount()
{
    LibraryLockHolder lock;
    return sStartCount;
}
